// Decodes the PNG files the lab writes (8-bit palette, RGB or RGBA, not interlaced) into RGBA
// bytes, with node's own zlib.
import { inflateSync } from "node:zlib";

const signature = Buffer.from([137, 80, 78, 71, 13, 10, 26, 10]);
const channels_of_color_type = { 2: 3, 3: 1, 6: 4 };

function paeth(left, up, up_left) {
  const estimate = left + up - up_left;
  const to_left = Math.abs(estimate - left);
  const to_up = Math.abs(estimate - up);
  const to_up_left = Math.abs(estimate - up_left);
  if (to_left <= to_up && to_left <= to_up_left) return left;
  return to_up <= to_up_left ? up : up_left;
}

// Undoes the per-line filters: the raw pixel bytes, line after line.
function unfilter(data, width, height, pixel_bytes) {
  const stride = width * pixel_bytes;
  const raw = Buffer.alloc(stride * height);
  for (let y = 0; y < height; ++y) {
    const filter = data[y * (stride + 1)];
    const line = data.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    const out = y * stride;
    if (filter > 4) throw new Error(`PNG: filter ${filter} on line ${y}`);
    // One filter per line: decided outside the byte loop, as screenshots have millions of bytes.
    for (let x = 0; x < stride; ++x) {
      const left = x >= pixel_bytes ? raw[out + x - pixel_bytes] : 0;
      const up = y > 0 ? raw[out + x - stride] : 0;
      let predictor = 0;
      if (filter === 1) predictor = left;
      else if (filter === 2) predictor = up;
      else if (filter === 3) predictor = (left + up) >> 1;
      else if (filter === 4) {
        predictor = paeth(left, up, y > 0 && x >= pixel_bytes ? raw[out + x - stride - pixel_bytes] : 0);
      }
      raw[out + x] = (line[x] + predictor) & 255;
    }
  }
  return raw;
}

export function decode_png(file) {
  if (!file.subarray(0, 8).equals(signature)) throw new Error("not a PNG file");
  let header = null;
  let palette = null;
  const compressed = [];
  for (let at = 8; at < file.length; ) {
    const length = file.readUInt32BE(at);
    const type = file.toString("latin1", at + 4, at + 8);
    const body = file.subarray(at + 8, at + 8 + length);
    if (type === "IHDR") {
      header = {
        width: body.readUInt32BE(0), height: body.readUInt32BE(4), depth: body[8],
        color_type: body[9], interlace: body[12],
      };
    } else if (type === "PLTE") {
      palette = body;
    } else if (type === "IDAT") {
      compressed.push(body);
    }
    at += 12 + length;
  }
  const channels = channels_of_color_type[header?.color_type];
  if (!header || header.depth !== 8 || !channels || header.interlace !== 0) {
    throw new Error(`PNG: unsupported format ${JSON.stringify(header)}`);
  }
  const { width, height } = header;
  const raw = unfilter(inflateSync(Buffer.concat(compressed)), width, height, channels);
  const rgba = Buffer.alloc(width * height * 4);
  for (let i = 0; i < width * height; ++i) {
    if (channels === 1) {
      palette.copy(rgba, i * 4, raw[i] * 3, raw[i] * 3 + 3);
    } else {
      raw.copy(rgba, i * 4, i * channels, i * channels + 3);
    }
    rgba[i * 4 + 3] = channels === 4 ? raw[i * 4 + 3] : 255;
  }
  return { width, height, rgba };
}
