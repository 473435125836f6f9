/** The letter and colours of a changed file's status. */

interface BadgeStyle {
  letter: string;
  background: string;
  color: string;
}

const modified: BadgeStyle = { letter: "M", background: "rgba(251,191,36,0.12)", color: "#fbbf24" };
const added: BadgeStyle = { letter: "A", background: "rgba(52,211,153,0.12)", color: "#34d399" };
const deleted: BadgeStyle = { letter: "D", background: "rgba(248,113,113,0.12)", color: "#f87171" };
const renamed: BadgeStyle = { letter: "R", background: "rgba(108,156,252,0.12)", color: "#6c9cfc" };

// The in-process status names a file's state in words.
const words = new Map<string, BadgeStyle>([
  ["modified", modified],
  ["new", added],
  ["added", added],
  ["deleted", deleted],
  ["renamed", renamed],
  ["typechange", { ...modified, letter: "T" }],
]);

// The command-line status writes git's own letters: two (index, work tree) for a file, one for a
// submodule. Each side's row shows its own letter.
const letters = new Map<string, BadgeStyle>([
  ["A", added],
  ["?", added],
  ["D", deleted],
  ["R", renamed],
  ["C", { ...renamed, letter: "C" }],
  ["T", { ...modified, letter: "T" }],
  ["U", { ...deleted, letter: "U" }],
]);

/** Which side's row the badge is on: the staged row shows the index letter, the other the work tree's. */
export type BadgeSide = "staged" | "unstaged";

function styleOf(status: string, side: BadgeSide): BadgeStyle {
  const word = words.get(status.toLowerCase());
  if (word) return word;
  if (status.length === 1) return letters.get(status) ?? modified;
  if (status.length === 2) return letters.get(side === "staged" ? status[0] : status[1]) ?? modified;
  return modified;
}

export function badgeStyle(status: string, submodule: boolean, side: BadgeSide = "unstaged"): BadgeStyle {
  const style = styleOf(status, side);
  return submodule ? { ...style, letter: "S" } : style;
}

export function StatusBadge({
  status,
  submodule = false,
  side = "unstaged",
}: {
  status: string;
  submodule?: boolean;
  side?: BadgeSide;
}) {
  const style = badgeStyle(status, submodule, side);
  return (
    <span className="status-badge" style={{ background: style.background, color: style.color }}>
      {style.letter}
    </span>
  );
}
