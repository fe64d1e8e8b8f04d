// The explorer page's side: controls, scaling, the overlay, the panel and the charts. The
// WebAssembly side reads the queued commands during its waits and hands the panel its values;
// nothing here draws into the picture.
Module.explorerUi = (function () {
  "use strict";
  var $ = function (id) { return document.getElementById(id); };
  var largest_seed = 65535;
  var speed_names = ["\u00bc\u00d7", "\u00bd\u00d7", "1\u00d7", "2\u00d7", "4\u00d7", "8\u00d7",
                     "16\u00d7", "max"];
  var mode_names = ["running", "paused", "stepping",
                    "running flat out to the next contest (N again calls it off)"];
  // The palette, the traits and the commands come from the program's own tables (define*).
  var palette = [];
  var key_commands = {};
  // Chart lines: the living count, then each trait's carriers in its chart colour.
  var lines = [{ name: "living", color: 15 }];
  var event_lines = [{ name: "births so far", color: 10 }, { name: "deaths so far", color: 13 }];

  var ui = {
    commands: [],
    wake: null,
    sleeps: 0,
    yieldChannel: new MessageChannel(),
  };
  var seed = 0;
  var status_values = null;
  var first_frame_marked = false;
  var inspected = null;
  var series_rows = [];

  // Asks the program for a command by its name, with numbers or a text if it takes them.
  function send(name, numbers, text) {
    ui.commands.push({ name: name, numbers: numbers || [], text: text || "" });
    if (ui.wake) ui.wake();
  }
  // For the page's other modules, which add commands of their own.
  ui.send = send;

  ui.defineColour = function (index, red, green, blue, name) {
    palette[index] = { css: "rgb(" + red + ", " + green + ", " + blue + ")", name: name };
  };

  ui.defineTrait = function (trait, name, legend, chart_colour) {
    lines[trait + 1] = { name: name, color: chart_colour };
    var item = document.createElement("li");
    var mark = document.createElement("canvas");
    mark.id = "legend-" + trait;
    var words = document.createElement("span");
    words.textContent = legend;
    item.appendChild(mark);
    item.appendChild(words);
    $("legend").appendChild(item);
  };

  var pause_labels = ["Pause", "Resume"];
  ui.defineCommand = function (name, label, paused_label, keys, keys_in_words, help, repeats) {
    if (name === "pause") pause_labels = [label, paused_label || label];
    keys.forEach(function (key) {
      var command = { name: name, repeats: repeats };
      key_commands[key] = command;
      if (key.length === 1) {
        key_commands[key.toLowerCase()] = command;
        key_commands[key.toUpperCase()] = command;
      }
    });
    document.querySelectorAll("[data-command=\"" + name + "\"]").forEach(function (button) {
      if (keys_in_words) button.title = keys_in_words + ": " + help;
      if (button.dataset.symbol !== undefined) button.setAttribute("aria-label", label);
      else button.textContent = label;
    });
  };

  // The keys in words, once the commands are defined.
  ui.described = function (keys_help) {
    $("keys-help").textContent = keys_help + ".";
    show_keys();
  };

  function new_seed() {
    var next;
    do {
      next = Math.floor(Math.random() * (largest_seed + 1));
    } while (next === seed);
    return next;
  }

  function show_message(text) {
    $("message").textContent = text;
  }

  // The program quotes a refused seed, escaped and shortened; the quote is isolated from the
  // sentence's direction, as it may hold right-to-left letters.
  function show_refusal(quote, rest) {
    var quoted = document.createElement("bdi");
    quoted.textContent = quote;
    var message = $("message");
    message.textContent = "";
    message.append("The seed ", quoted, rest);
  }

  // --- The picture. The program scales it for the space the stage gives it, at the screen's
  // own pixels; the canvas is placed on whole device pixels so that they map one to one.
  var layout_changed = true;
  var layout = null;
  function measure() {
    var ratio = window.devicePixelRatio || 1;
    var rect = $("stage").getBoundingClientRect();
    var left = Math.ceil(rect.left * ratio - 0.01);
    var top = Math.ceil(rect.top * ratio - 0.01);
    return { ratio: ratio, rect: rect, left: left, top: top,
             width: Math.max(0, Math.floor(rect.right * ratio + 0.01) - left),
             height: Math.max(0, Math.floor(rect.bottom * ratio + 0.01) - top) };
  }
  function relayout() {
    layout_changed = true;
    if (ui.wake) ui.wake();
  }

  ui.layoutPending = function () { return layout_changed; };

  ui.takeLayout = function () {
    if (!layout_changed) return null;
    layout_changed = false;
    layout = measure();
    return layout;
  };

  // Puts a view canvas of width x height pixels at (x, y) of the space last taken, in device
  // pixels, shown `shown_width` device pixels wide: by a whole factor or one to one. The overlay
  // over it is drawn at the screen's own pixels.
  ui.placeView = function (x, y, width, height, shown_width) {
    var shown_height = width > 0 ? Math.round(height * shown_width / width) : 0;
    [["view", width, height], ["overlay", shown_width, shown_height]].forEach(function (item) {
      var canvas = $(item[0]);
      var scale = item[1] > 0 ? shown_width / item[1] / layout.ratio : 0;
      canvas.width = item[1];
      canvas.height = item[2];
      // Laid out at one CSS pixel per canvas pixel and brought to size by a transform: the
      // browser rounds a layout to whole CSS pixels, which at a ratio of 3 misses device ones.
      canvas.style.width = item[1] + "px";
      canvas.style.height = item[2] + "px";
      canvas.style.transform = "translate(" +
        ((layout.left + x) / layout.ratio - layout.rect.left) + "px, " +
        ((layout.top + y) / layout.ratio - layout.rect.top) + "px) scale(" + scale + ")";
      canvas.style.visibility = scale > 0 && item[2] > 0 ? "visible" : "hidden";
    });
    view_context = null;
    overlay_drawn = "";
    draw_overlay();
    draw_charts();
  };

  var screen_context = null;
  var view_context = null;
  ui.present = function (view, width, height, areas) {
    // Presented apart from the page's own painting, which costs less per frame.
    view_context = view_context ||
                   $("view").getContext("2d", { alpha: false, desynchronized: true });
    var shown = new ImageData(view, width, height);
    for (var at = 0; at < areas.length; at += 4) {
      view_context.putImageData(shown, 0, 0, areas[at], areas[at + 1], areas[at + 2],
                                areas[at + 3]);
    }
    if (!first_frame_marked) {
      first_frame_marked = true;
      performance.mark("explorer-first-frame");
    }
  };

  // The 640 x 480 picture a save takes.
  ui.presentSaved = function (picture, areas) {
    screen_context = screen_context || $("screen").getContext("2d");
    var image = new ImageData(picture, 640, 480);
    for (var at = 0; at < areas.length; at += 4) {
      screen_context.putImageData(image, 0, 0, areas[at], areas[at + 1], areas[at + 2],
                                  areas[at + 3]);
    }
  };

  // The ring around the inspected organism, on its own canvas over the picture.
  var overlay_drawn = "";
  function draw_overlay() {
    var canvas = $("overlay");
    var key = inspected && inspected.x >= 0
      ? [inspected.x, inspected.y, inspected.size, canvas.width].join() : "";
    if (key === overlay_drawn) return;
    overlay_drawn = key;
    var context = canvas.getContext("2d");
    context.clearRect(0, 0, canvas.width, canvas.height);
    // An empty overlay is left out, so the browser does not compose it over every frame.
    if (canvas.hidden !== !key) canvas.hidden = !key;
    if (!key) return;
    var unit = canvas.width / 640;
    if (!(unit > 0)) return;
    var x = (inspected.x + 0.5) * unit;
    var y = (inspected.y + 0.5) * unit;
    var radius = (inspected.size + 5) * unit + 2;
    context.lineWidth = Math.max(2, unit);
    context.strokeStyle = "rgba(0, 0, 0, 0.8)";
    context.beginPath();
    context.arc(x, y, radius + context.lineWidth, 0, 2 * Math.PI);
    context.stroke();
    context.strokeStyle = "#ffd400";
    context.setLineDash([4 * unit, 3 * unit]);
    context.beginPath();
    context.arc(x, y, radius, 0, 2 * Math.PI);
    context.stroke();
    context.setLineDash([]);
  }

  // --- The panel.
  ui.reportBadSeed = function (quote, rest) {
    show_refusal(quote, rest + ", so this run is seeded from the time of day.");
  };

  // What became of the seed field's text: run, or refused with the reason.
  ui.seedFieldDone = function (quote, rest) {
    if (quote === "") {
      show_message("");
      $("seed").blur();
    } else {
      show_refusal(quote, rest + ".");
    }
  };

  // The rules from the address: ?set=trait2.kill=0&set=slots=60, as the lab's --set.
  ui.variantText = function () {
    return new URLSearchParams(window.location.search).getAll("set").join("\n");
  };

  // The charts scale to what they show, so the variant's table size is not needed here.
  ui.variantShown = function (named, problem) {
    $("variant").hidden = named === "";
    $("variant").textContent = named === "" ? "" : "variant: " + named;
    // The plain page runs only the program's rules: no "same run" there for a variant.
    $("same-run").hidden = named !== "";
    if (problem !== "") {
      show_message("The rules in the address cannot be used (" +
                   problem.replace(/[\u0000-\u001f\u007f]/g, "?") +
                   "); this run uses the program's own.");
    }
  };

  // The frame of the address, for the first run only; 0 when none was given.
  var largest_start_frame = 10000000;
  var opened_at_frame = false;
  ui.startFrame = function () {
    var text = new URLSearchParams(window.location.search).get("frame");
    if (text === null) return 0;
    opened_at_frame = true;
    if (/^[0-9]{1,8}$/.test(text) && Number(text) >= 1 && Number(text) <= largest_start_frame) {
      return Number(text);
    }
    var shown = text.length > 20 ? text.slice(0, 20) + "\u2026 (cut short)" : text;
    show_message("The frame \"" + shown.replace(/[\u0000-\u001f\u007f]/g, "?") +
                 "\" is not a whole number from 1 to " + largest_start_frame +
                 "; this run starts from its first frame.");
    return 0;
  };

  ui.runStarted = function (started) {
    seed = started;
    var address = new URL(window.location.href);
    address.searchParams.set("seed", String(seed));
    // The address's frame was the first run's; a new run begins at its own first frame.
    if (!opened_at_frame) address.searchParams.delete("frame");
    opened_at_frame = false;
    history.replaceState(null, "", address.pathname + address.search + address.hash);
    $("faithful").href = "organisms.html?seed=" + seed;
    if (document.activeElement !== $("seed")) $("seed").value = String(seed);
    series_rows = [];
    inspected = null;
    draw_overlay();
    $("copied").textContent = "";
  };

  // The program calls these only when the panel is due (twice a second while running, at once
  // for a change of the controls' state), so each call shows what it gets.
  ui.status = function (values) {
    status_values = Array.from(values);
    show_status();
  };

  // The page is changed only where a value changed, so an unchanged panel costs no style or
  // layout work at all.
  function set_text(id, text) {
    var element = $(id);
    if (element.textContent !== text) element.textContent = text;
  }
  function set_property(id, name, value) {
    var element = $(id);
    if (element[name] !== value) element[name] = value;
  }
  function set_data(id, name, value) {
    var element = $(id);
    if (element.dataset[name] !== value) element.dataset[name] = value;
  }

  function show_status() {
    var v = status_values;
    if (!v) return;
    var mode = v[4];
    set_text("frame", String(v[2]));
    set_data("frame", "frame", String(v[2]));
    set_text("contest", String(v[1]));
    set_text("contest-frame", String(Math.max(0, v[3])));
    // Paused or running to the next contest, the speed does not apply.
    var flat_out = v[5] === speed_names.length - 1;
    set_text("state", mode_names[mode] + (mode !== 0 ? "" : flat_out ? " as fast as possible"
                                                                     : " at " + speed_names[v[5]]));
    set_data("state", "mode", ["running", "paused", "stepping", "next"][mode]);
    // On the way to the next contest it runs as fast as it can, whatever the speed set.
    set_text("speed", mode === 3 ? speed_names[speed_names.length - 1] : speed_names[v[5]]);
    set_property("slower", "disabled", v[5] === 0);
    set_property("faster", "disabled", v[5] === speed_names.length - 1);
    set_text("pause", pause_labels[mode === 1 ? 1 : 0]);
    var left = v[9];
    set_property("survivor", "hidden", !(left > 0));
    set_text("countdown", String(Math.ceil(left / 1000)));
    set_text("chart-totals", "living " + v[6] + " \u00b7 births so far " + v[7] +
                             " \u00b7 deaths so far " + v[8]);
  }

  // New rows of the current contest: frame, living, four carrier counts, births, deaths. A long
  // contest keeps every other row once there are enough for any chart's width, so the page's
  // memory stays bounded however long it runs.
  var series_limit = 8192;
  var keep_every = 1;
  var rows_skipped = 0;
  ui.series = function (rows, stride, fresh) {
    if (fresh) {
      series_rows = [];
      keep_every = 1;
      rows_skipped = 0;
    }
    for (var at = 0; at < rows.length; at += stride) {
      if (++rows_skipped < keep_every) continue;
      rows_skipped = 0;
      if (series_rows.length >= series_limit) {
        series_rows = series_rows.filter(function (row, index) { return index % 2 === 0; });
        keep_every *= 2;
      }
      series_rows.push(Array.from(rows.subarray(at, at + stride)));
    }
    draw_charts();
  };

  function prepare_chart(canvas) {
    var ratio = window.devicePixelRatio || 1;
    var width = Math.max(1, Math.round(canvas.clientWidth * ratio));
    var height = Math.max(1, Math.round(canvas.clientHeight * ratio));
    if (canvas.width !== width || canvas.height !== height) {
      canvas.width = width;
      canvas.height = height;
    }
    var context = canvas.getContext("2d");
    context.clearRect(0, 0, width, height);
    return { context: context, width: width, height: height, ratio: ratio };
  }

  // A tick step of 1, 2 or 5 times a power of ten giving about `count` steps up to `top`.
  function tick_step(top, count) {
    var rough = Math.max(1, top / count);
    var power = Math.pow(10, Math.floor(Math.log10(rough)));
    var steps = [1, 2, 5, 10];
    for (var i = 0; i < steps.length; ++i) {
      if (steps[i] * power >= rough) return steps[i] * power;
    }
    return 10 * power;
  }

  // A long contest is shown as its last frames, so that the lines stay readable.
  var chart_window = 5000;

  // Axes with ticks and numbers (the contest's frames across, counts up), scaled to the highest
  // value shown so that a few organisms do not lie along the bottom, and one point per column
  // of device pixels, the mean of the samples it covers, so that the lines stay lines.
  function draw_lines(chart, columns, draw_from) {
    var c = chart.context;
    var r = chart.ratio;
    var start = series_rows.length > 0 ? series_rows[0][0] : 0;
    var end = series_rows.length > 0 ? series_rows[series_rows.length - 1][0] : 0;
    var rows = series_rows.filter(function (row) { return row[0] > end - chart_window; });
    var n = rows.length;
    var highest = 0;
    rows.forEach(function (row) {
      columns.forEach(function (column) { highest = Math.max(highest, row[column]); });
    });
    var y_step = tick_step(Math.max(4, highest), 4);
    var top = Math.max(y_step, Math.ceil(Math.max(4, highest) / y_step) * y_step);
    // Frames of this contest, from its first.
    var first = n > 0 ? rows[0][0] - start + 1 : 1;
    var last = n > 0 ? end - start + 1 : 1;
    var span = Math.max(last - first + 1, 10);
    var x_step = tick_step(span, 4);
    c.font = Math.round(11 * r) + "px system-ui, sans-serif";
    var left = Math.ceil(c.measureText(String(top)).width + 8 * r);
    var bottom = Math.round(17 * r);
    var pad = Math.round(6 * r);
    var plot_width = Math.max(1, chart.width - left - pad);
    var plot_height = Math.max(1, chart.height - bottom - pad);
    var x_of = function (frame) { return left + plot_width * (frame - first) / Math.max(1, span - 1); };
    var y_of = function (value) { return pad + plot_height * (1 - value / top); };
    c.lineWidth = Math.max(1, Math.round(r));
    c.strokeStyle = "#444";
    c.fillStyle = "#bbb";
    c.textBaseline = "middle";
    c.textAlign = "right";
    c.beginPath();
    for (var value = 0; value <= top; value += y_step) {
      c.moveTo(left, Math.round(y_of(value)) + 0.5);
      c.lineTo(left + plot_width, Math.round(y_of(value)) + 0.5);
      c.fillText(String(value), left - 4 * r, y_of(value));
    }
    c.stroke();
    c.textBaseline = "top";
    c.textAlign = "left";
    c.beginPath();
    // The words say which frames these are; the axis has room for its numbers.
    var unit = "frame";
    chart_span = first > 1 ? "The last " + chart_window.toLocaleString("en") +
                               " frames of this contest" : "";
    // Below the widest line's half width at 0, so that no line covers a number.
    var labels_y = pad + plot_height + 4 * r;
    c.fillText(unit, left, labels_y);
    var taken = left + c.measureText(unit).width + 6 * r;
    c.textAlign = "center";
    for (var frame = Math.ceil(first / x_step) * x_step; frame < first + span; frame += x_step) {
      var label = String(frame);
      var middle = Math.min(x_of(frame), chart.width - c.measureText(label).width / 2);
      if (middle - c.measureText(label).width / 2 < taken) continue;
      c.fillText(label, middle, labels_y);
      taken = middle + c.measureText(label).width / 2 + 6 * r;
      var tick = Math.round(x_of(frame)) + 0.5;
      c.moveTo(tick, pad + plot_height);
      c.lineTo(tick, pad + plot_height + 3 * r);
    }
    c.stroke();
    if (n === 0) return;
    var columns_drawn = Math.max(1, Math.round(plot_width * (last - first) / Math.max(1, span - 1)));
    var points = draw_from.map(function (unused, line) {
      var at = [];
      var from = 0;
      for (var x = 0; x <= columns_drawn; ++x) {
        var to = Math.round(x * (n - 1) / columns_drawn);
        // Fewer samples than columns: each column shows its nearest sample.
        from = Math.min(from, to);
        var sum = 0;
        for (var i = from; i <= to; ++i) sum += rows[i][columns[line]];
        at.push([x_of(rows[to][0] - start + 1), y_of(sum / (to - from + 1))]);
        from = to + 1;
      }
      return at;
    });
    // A miter would draw a one-frame peak as a spike far above its value.
    c.lineJoin = "round";
    var stroke = function (line, width, in_dash) {
      c.strokeStyle = palette[draw_from[line].color].css;
      c.lineWidth = width * r;
      c.beginPath();
      var at = points[line];
      var drawing = false;
      for (var k = 1; k < at.length; ++k) {
        if (!in_dash(at[k - 1][0])) {
          drawing = false;
          continue;
        }
        if (!drawing) c.moveTo(at[k - 1][0], at[k - 1][1]);
        c.lineTo(at[k][0], at[k][1]);
        drawing = true;
      }
      c.stroke();
    };
    var always = function () { return true; };
    // The first line wide underneath, the rest over it; then each line again in its own dashes,
    // placed by column, so that lines on the same values show as dashes of each colour in turn
    // (over its own line elsewhere, where a dash changes nothing).
    for (var line = 0; line < draw_from.length; ++line) stroke(line, line === 0 ? 3 : 1.5, always);
    var dash = 6 * r;
    draw_from.forEach(function (unused, line) {
      stroke(line, 1.5, function (x) {
        return Math.floor(x / dash) % draw_from.length === line;
      });
    });
  }

  var chart_span = "";
  function draw_charts() {
    draw_lines(prepare_chart($("chart-population")), [1, 2, 3, 4, 5], lines);
    draw_lines(prepare_chart($("chart-events")), [6, 7], event_lines);
    set_text("chart-span", chart_span);
  }

  // Each chart's keys right above it, so that no line is looked for in the wrong one.
  function show_keys() {
    show_chart_keys($("chart-keys"), lines);
    show_chart_keys($("event-keys"), event_lines);
  }
  function show_chart_keys(keys, chart_lines) {
    chart_lines.forEach(function (line) {
      var key = document.createElement("span");
      key.className = "key";
      var mark = document.createElement("i");
      mark.style.background = palette[line.color].css;
      key.appendChild(mark);
      key.appendChild(document.createTextNode(line.name));
      keys.appendChild(key);
    });
  }

  // The rows' words are the program's (shared with the desktop panel); the numbers place the
  // ring and the colour's swatch.
  ui.inspector = function (values, text) {
    var v = Array.from(values);
    var hint = $("inspect-hint");
    var fields = $("fields");
    if (v[0] < 0) {
      inspected = null;
      set_property("inspect-hint", "hidden", false);
      set_property("fields", "hidden", true);
      draw_overlay();
      return;
    }
    var living = v[18] === 0;
    inspected = { id: v[0], slot: v[1], size: v[2], x: living ? v[19] : -1, y: v[20] };
    draw_overlay();
    var rows = text.split("\n").filter(Boolean).map(function (line) {
      var row = line.split("\t");
      return row[0] === "Colour" ? [row[0], null, v[3]] : row;
    });
    render_fields(fields, rows);
    if (tree && (!tree.inspected || tree.inspected !== v[0])) {
      tree.inspected = v[0];
      draw_tree();
    }
    set_property("inspect-hint", "hidden", true);
    set_property("fields", "hidden", false);
  };

  function render_fields(list, rows) {
    var text = rows.map(function (row) { return row.join("|"); }).join("\n");
    if (list.dataset.text === text) return;
    list.dataset.text = text;
    list.textContent = "";
    rows.forEach(function (row) {
      var term = document.createElement("dt");
      term.textContent = row[0];
      var value = document.createElement("dd");
      value.dataset.field = row[0].toLowerCase().replace(/ .*/, "");
      if (row[1] === null) {
        var swatch = document.createElement("span");
        swatch.className = "swatch";
        swatch.style.background = palette[row[2]].css;
        value.appendChild(swatch);
        value.appendChild(document.createTextNode(palette[row[2]].name + " (" + row[2] + ")"));
      } else {
        value.textContent = row[1];
      }
      list.appendChild(term);
      list.appendChild(value);
    });
  }

  // The survivor and its line back to its founder: id, generation, slot, frame of birth and
  // ancestors of each; where the line was not kept whole, how many are between.
  ui.lineage = function (values) {
    var v = Array.from(values);
    var list = $("line");
    list.textContent = "";
    var fields = 5;
    $("line-title").textContent =
        v.length === 0 ? "No organism survived this contest."
                       : "The survivor's line back to its founder, " + v[4] + " ancestors:";
    for (var at = 0; at + fields - 1 < v.length; at += fields) {
      if (at > 0 && v[at - 1] - v[at + 4] > 1) {
        var gap = document.createElement("li");
        gap.className = "gap";
        gap.textContent = "… " + (v[at - 1] - v[at + 4] - 1) + " more ancestors";
        list.appendChild(gap);
      }
      var item = document.createElement("li");
      item.value = v[4] - v[at + 4] + 1; // its place on the line, the survivor first
      item.textContent = "#" + v[at] + ", generation " + v[at + 1] + ", slot " + v[at + 2] +
                         ", born in frame " + v[at + 3] + (v[at + 1] === 0 ? " (founder)" : "");
      list.appendChild(item);
    }
  };

  // The tree of the living, laid out by the program: per node its id, column, level, living,
  // palette colour, above (an index, -1 for a founder), the generations on its edge, and
  // whether it is the living's most recent common ancestor.
  var tree = null;
  var tree_fields = 8;
  ui.treeShown = function (shown) {
    set_property("tree-box", "hidden", !shown);
    if (shown) draw_tree();
  };
  ui.tree = function (values, columns, levels, mrca) {
    tree = { v: Array.from(values), columns: columns, levels: levels, mrca: mrca };
    var living = 0;
    for (var at = 0; at < tree.v.length; at += tree_fields) living += tree.v[at + 3];
    $("tree-title").textContent = living + " living" +
        (mrca >= 0 ? "; their most recent common ancestor is #" + mrca : "") + ".";
    draw_tree();
  };
  function tree_points() {
    var canvas = $("tree");
    var ratio = window.devicePixelRatio || 1;
    var width = canvas.clientWidth, height = canvas.clientHeight;
    var pad = 12;
    var points = [];
    for (var at = 0; at < tree.v.length; at += tree_fields) {
      points.push({
        x: pad + tree.v[at + 1] / Math.max(1, tree.columns) * (width - 2 * pad),
        y: pad + 10 + (tree.levels > 1 ? tree.v[at + 2] / (tree.levels - 1) : 0) *
                      (height - 2 * pad - 10),
        at: at,
      });
    }
    return { points: points, ratio: ratio, width: width, height: height };
  }
  function draw_tree() {
    var canvas = $("tree");
    if (!tree || $("tree-box").hidden || !(canvas.clientWidth > 0)) return;
    var placed = tree_points();
    var v = tree.v, points = placed.points;
    canvas.width = Math.round(placed.width * placed.ratio);
    canvas.height = Math.round(placed.height * placed.ratio);
    var g = canvas.getContext("2d");
    g.setTransform(placed.ratio, 0, 0, placed.ratio, 0, 0);
    g.fillStyle = "#000";
    g.fillRect(0, 0, placed.width, placed.height);
    g.lineWidth = 1.5;
    var labels = [];
    points.forEach(function (p) {
      var above = v[p.at + 5];
      if (above < 0) return;
      var q = points[above];
      g.strokeStyle = palette[v[p.at + 4]].css;
      g.beginPath();
      g.moveTo(q.x, q.y);
      g.lineTo(p.x, q.y);
      g.lineTo(p.x, p.y);
      g.stroke();
      if (v[p.at + 6] > 1) {
        labels.push({ x: p.x + 3, y: (p.y + q.y) / 2 + 4, words: String(v[p.at + 6]) });
      }
    });
    g.font = "11px sans-serif";
    g.fillStyle = "#ccc";
    var taken = [];
    labels.sort(function (a, b) { return b.words.length - a.words.length; });
    labels.forEach(function (label) {
      var width = g.measureText(label.words).width;
      var box = { left: label.x, right: label.x + width, top: label.y - 10, bottom: label.y };
      var clash = box.right > placed.width || taken.some(function (other) {
        return !(box.right < other.left || other.right < box.left || box.bottom < other.top ||
                 other.bottom < box.top);
      }) || points.some(function (p) {
        return p.x > box.left - 2 && p.x < box.right + 2 && p.y > box.top - 3 &&
               p.y < box.bottom + 3;
      });
      if (clash) return;
      taken.push(box);
      g.fillText(label.words, label.x, label.y);
    });
    points.forEach(function (p) {
      g.beginPath();
      g.arc(p.x, p.y, 3.5, 0, 2 * Math.PI);
      g.fillStyle = v[p.at + 3] ? palette[v[p.at + 4]].css : "#000";
      g.fill();
      g.strokeStyle = palette[v[p.at + 4]].css;
      g.stroke();
      if (v[p.at + 7]) {
        g.beginPath();
        g.arc(p.x, p.y, 7, 0, 2 * Math.PI);
        g.strokeStyle = palette[14].css;
        g.stroke();
      }
      if (inspected && inspected.id === v[p.at]) {
        g.strokeStyle = "#fff";
        g.strokeRect(p.x - 6, p.y - 6, 12, 12);
      }
    });
  }
  // The tree as drawn: each node's id, the id above it, its edge's generations, whether it
  // lives or is the common ancestor, and its place in the window.
  ui.treeNodes = function () {
    if (!tree || $("tree-box").hidden) return null;
    var box = $("tree").getBoundingClientRect();
    var v = tree.v;
    return tree_points().points.map(function (p) {
      var above = v[p.at + 5];
      return { id: v[p.at], above: above < 0 ? -1 : v[above * tree_fields], length: v[p.at + 6],
               living: v[p.at + 3] === 1, mrca: v[p.at + 7] === 1, x: box.left + p.x,
               y: box.top + p.y };
    });
  };

  // The node nearest a click or tap, within a fingertip's reach.
  function tree_node_at(clientX, clientY) {
    var box = $("tree").getBoundingClientRect();
    var x = clientX - box.left, y = clientY - box.top;
    var best = -1, best_gap = 18 * 18;
    tree_points().points.forEach(function (p) {
      var gap = (p.x - x) * (p.x - x) + (p.y - y) * (p.y - y);
      if (gap <= best_gap) {
        best = tree.v[p.at];
        best_gap = gap;
      }
    });
    return best;
  }

  ui.legend = function (trait, pixels, width, height) {
    var canvas = $("legend-" + trait);
    canvas.width = width;
    canvas.height = height;
    canvas.getContext("2d").putImageData(new ImageData(new Uint8ClampedArray(pixels), width,
                                                       height), 0, 0);
  };

  // Offers the blob as a file the browser saves under that name.
  ui.downloadBlob = function (name, blob) {
    var link = document.createElement("a");
    link.href = URL.createObjectURL(blob);
    link.download = name;
    document.body.appendChild(link);
    link.click();
    link.remove();
    setTimeout(function () { URL.revokeObjectURL(link.href); }, 10000);
  };

  // The run so far, as the program squeezes it to the canvas's columns: births above the middle
  // and deaths below it, faintly, each contest's first frame in grey, the frame shown in yellow.
  var timeline = { columns: [], starts: [], furthest: 0, frame: 0 };
  ui.timeline = function (columns, starts, furthest, frame) {
    timeline = { columns: Array.from(columns), starts: Array.from(starts), furthest: furthest,
                 frame: frame };
    var canvas = $("timeline");
    canvas.setAttribute("aria-valuemax", String(furthest));
    canvas.setAttribute("aria-valuenow", String(frame));
    var context = canvas.getContext("2d");
    var width = canvas.width;
    var height = canvas.height;
    var middle = height / 2;
    context.fillStyle = "#000000";
    context.fillRect(0, 0, width, height);
    var most = 1;
    for (var i = 0; i < timeline.columns.length; ++i) most = Math.max(most, timeline.columns[i]);
    context.fillStyle = "#555555";
    for (var x = 0; 2 * x + 1 < timeline.columns.length; ++x) {
      var births = timeline.columns[2 * x];
      var deaths = timeline.columns[2 * x + 1];
      if (births > 0) {
        var up = 1 + Math.floor(births * (middle - 2) / most);
        context.fillRect(x, middle - up, 1, up);
      }
      if (deaths > 0) context.fillRect(x, middle, 1, 1 + Math.floor(deaths * (middle - 2) / most));
    }
    context.fillStyle = "#aaaaaa";
    timeline.starts.forEach(function (column) { context.fillRect(column, 2, 1, height - 4); });
    if (furthest > 0) {
      context.fillStyle = "#ffff55";
      var shown = Math.min(width - 1, Math.floor((Math.max(frame, 1) - 1) * width / furthest));
      context.fillRect(shown, 0, 1, height);
    }
  };

  // The frame at the middle of the timeline's column under a point, as the desktop's does.
  function timeline_frame_at(client_x) {
    var canvas = $("timeline");
    var box = canvas.getBoundingClientRect();
    if (!(box.width > 0) || !(timeline.furthest > 0)) return 0;
    var column = Math.min(canvas.width - 1,
                          Math.max(0, Math.floor((client_x - box.left) / box.width * canvas.width)));
    return Math.max(1, Math.floor((2 * column + 1) * timeline.furthest / (2 * canvas.width)));
  }

  ui.savePng = function (name) {
    $("screen").toBlob(function (blob) { ui.downloadBlob(name, blob); }, "image/png");
  };

  // --- Controls.
  // The moment looked at: the run's seed and the frame the panel shows.
  function copy_link() {
    var address = new URL(window.location.href);
    address.searchParams.set("seed", String(seed));
    if (status_values) address.searchParams.set("frame", String(Math.max(1, status_values[2])));
    var link = address.href;
    var done = function () { $("copied").textContent = "Link copied: " + link; };
    var fallback = function () {
      var field = document.createElement("input");
      field.value = link;
      document.body.appendChild(field);
      field.select();
      var copied = false;
      try { copied = document.execCommand("copy"); } catch (error) {}
      field.remove();
      if (copied) done();
      else $("copied").textContent = "Copy this link: " + link;
    };
    if (navigator.clipboard && navigator.clipboard.writeText) {
      navigator.clipboard.writeText(link).then(done, fallback);
    } else {
      fallback();
    }
  }

  function listen() {
    document.querySelectorAll("[data-command]").forEach(function (button) {
      button.addEventListener("click", function (event) {
        var name = button.dataset.command;
        if (name === "copy_link") {
          copy_link();
        } else if (name === "new_run") {
          show_message("");
          send(name, [new_seed()]);
        } else {
          send(name);
        }
      });
    });
    $("copy-link").addEventListener("click", copy_link);
    $("tree").addEventListener("click", function (event) {
      if (!tree) return;
      var id = tree_node_at(event.clientX, event.clientY);
      if (id >= 0) send("inspect_id", [id]);
    });
    // Mouse, pen and touch alike: the frame under the pointer while it is down, dragging too.
    var timeline_canvas = $("timeline");
    var seek_to_pointer = function (event) {
      var frame = timeline_frame_at(event.clientX);
      if (frame > 0) send("seek", [frame]);
    };
    timeline_canvas.addEventListener("pointerdown", function (event) {
      timeline_canvas.setPointerCapture(event.pointerId);
      seek_to_pointer(event);
      event.preventDefault();
    });
    timeline_canvas.addEventListener("pointermove", function (event) {
      if (timeline_canvas.hasPointerCapture(event.pointerId)) seek_to_pointer(event);
    });
    $("seed-form").addEventListener("submit", function (event) {
      event.preventDefault();
      // The program reads it, by the rule every program reads seeds by.
      send("run_seed", [], $("seed").value);
    });
    $("stage").addEventListener("click", function (event) {
      var box = $("view").getBoundingClientRect();
      if (!(box.width > 0) || event.clientX < box.left || event.clientX >= box.right ||
          event.clientY < box.top || event.clientY >= box.bottom) {
        return;
      }
      var x = Math.floor((event.clientX - box.left) / box.width * 640);
      var y = Math.floor((event.clientY - box.top) / box.height * 480);
      // About a fingertip's reach around a figure, in picture pixels.
      var tolerance = Math.max(3, Math.round(12 * 640 / box.width));
      send("inspect", [Math.min(639, Math.max(0, x)), Math.min(479, Math.max(0, y)), tolerance]);
    });
    window.addEventListener("keydown", function (event) {
      if (event.ctrlKey || event.altKey || event.metaKey) return;
      var target = event.target;
      // A field owns its keys: Enter runs it (its form's submit), Esc leaves it unchanged.
      if (target && target.tagName === "INPUT") {
        if (event.key === "Escape") {
          target.value = String(seed);
          show_message("");
          target.blur();
          event.preventDefault();
        }
        return;
      }
      // The picture, when it has the focus, owns the arrows and Enter: they go from organism to
      // organism, each inspected in turn.
      var arrows = { ArrowLeft: [-1, 0], ArrowRight: [1, 0], ArrowUp: [0, -1], ArrowDown: [0, 1],
                     Enter: [0, 0] };
      if (target && target.id === "view" && arrows[event.key]) {
        event.preventDefault();
        send("inspect_toward", arrows[event.key]);
        return;
      }
      // A focused button answers Space and Enter itself.
      if (target && target.tagName === "BUTTON" && (event.key === " " || event.key === "Enter")) {
        return;
      }
      // A digit begins a seed in the field, as on the desktop.
      if (/^[0-9]$/.test(event.key)) {
        $("seed").value = event.key;
        $("seed").focus();
        event.preventDefault();
        return;
      }
      var command = key_commands[event.key];
      if (!command || command.name === "run_seed") return;
      event.preventDefault();
      if (event.repeat && !command.repeats) return;
      if (command.name === "copy_link") {
        copy_link();
      } else if (command.name === "new_run") {
        show_message("");
        send(command.name, [new_seed()]);
      } else {
        send(command.name);
      }
    });
    // Shown again, a hidden page's run goes on.
    document.addEventListener("visibilitychange", function () {
      if (!document.hidden && ui.wake) ui.wake();
    });
    // A pointer leaves no focus behind on any button (Run, Copy link, the downloads too), so
    // that Space then pauses rather than pressing it again, nor on the picture, whose arrows
    // would then no longer step.
    document.addEventListener("click", function (event) {
      var button = event.target && event.target.closest && event.target.closest("button, #view");
      if (button && event.detail > 0) button.blur();
    });
    new ResizeObserver(relayout).observe($("stage"));
    new ResizeObserver(draw_tree).observe($("tree"));
    // A zoom changes the device pixel ratio, and it may not resize the stage.
    window.addEventListener("resize", relayout);
  }

  // A page opened from a file cannot fetch its WebAssembly, unless it carries it inside; a
  // failed load or a crash would otherwise leave a black picture and a silent panel.
  if (window.location.protocol === "file:" && !Module.wasmBinary) {
    show_message("The explorer cannot run from a file: serve its folder (tools/serve-web) and " +
                 "open it from there.");
  }
  var stopped = function () {
    show_message("The explorer stopped: its WebAssembly failed to load or run. Reload the " +
                 "page to try again.");
  };
  Module.onAbort = stopped;
  // A fetch of the WebAssembly that fails outright ends in a rejection nobody handles.
  window.addEventListener("unhandledrejection", function () {
    if (!first_frame_marked) stopped();
  });

  listen();
  return ui;
})();
