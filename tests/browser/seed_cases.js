// Seeds neither page can use, decoded, and how both pages must quote them: the program's one
// rule and one escaper, so every page says the same.
const long = "9".repeat(5000);
export const refused_seeds = [
  ["65536", "\"65536\""], ["-1", "\"-1\""], ["12x", "\"12x\""], ["", "\"\""], ["1e3", "\"1e3\""],
  [" 5", "\" 5\""], ["5\0", "\"5\\u0000\""], ["\n7", "\"\\n7\""], ["\u202e12", "\"\\u202E12\""],
  ["\u{1F600}".repeat(41), `"${"\u{1F600}".repeat(32)}…" (41 characters, shortened here)`],
  [long, `"${"9".repeat(32)}…" (5,000 characters, shortened here)`],
];
// Seeds both pages take, and the seed each is.
export const taken_seeds = [["0", 0], ["65535", 65535], ["007", 7], ["0000042", 42]];
