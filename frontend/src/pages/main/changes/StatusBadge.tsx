/** The letter and colours of a changed file's status. */

interface BadgeStyle {
  letter: string;
  background: string;
  color: string;
}

const modified: BadgeStyle = { letter: "M", background: "rgba(251,191,36,0.12)", color: "#fbbf24" };
const added: BadgeStyle = { letter: "A", background: "rgba(52,211,153,0.12)", color: "#34d399" };

const styles: Record<string, BadgeStyle> = {
  modified,
  new: added,
  added,
  deleted: { letter: "D", background: "rgba(248,113,113,0.12)", color: "#f87171" },
  renamed: { letter: "R", background: "rgba(108,156,252,0.12)", color: "#6c9cfc" },
};

export function badgeStyle(status: string, submodule: boolean): BadgeStyle {
  const style = styles[status.toLowerCase()] ?? modified;
  return submodule ? { ...style, letter: "S" } : style;
}

export function StatusBadge({ status, submodule = false }: { status: string; submodule?: boolean }) {
  const style = badgeStyle(status, submodule);
  return (
    <span className="status-badge" style={{ background: style.background, color: style.color }}>
      {style.letter}
    </span>
  );
}
