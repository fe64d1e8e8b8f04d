// The CPU time of a process tree read from /proc, for the page's CPU measures.
import { readFileSync, readdirSync } from "node:fs";

export const clock_ticks_per_second = 100;

// Every process below `root` (itself included), each with its CPU time so far in clock ticks
// and what kind of Chromium process it is.
export function process_tree(root) {
  const processes = new Map();
  for (const entry of readdirSync("/proc")) {
    if (!/^[0-9]+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, "utf8");
      // The command name may hold spaces and parentheses: the fields follow its last ")".
      const fields = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
      // Chromium rewrites its processes' titles: the arguments may be joined by spaces.
      const command = readFileSync(`/proc/${entry}/cmdline`, "utf8").split(/[\0 ]/);
      const type = command.find((part) => part.startsWith("--type="))?.slice(7) ??
                   (/chrom/.test(command[0]) ? "browser" : command[0]);
      processes.set(Number(entry), { parent: Number(fields[1]), ticks: Number(fields[11]) +
                                     Number(fields[12]), type });
    } catch {} // gone meanwhile
  }
  const tree = new Map();
  const add = (pid) => {
    tree.set(pid, processes.get(pid));
    for (const [child, info] of processes) if (info.parent === pid && !tree.has(child)) add(child);
  };
  if (processes.has(root)) add(root);
  return tree;
}
