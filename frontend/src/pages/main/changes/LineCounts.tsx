/** "+n" and "-n", each only when above zero. */
export function LineCounts({ additions, deletions }: { additions: number; deletions: number }) {
  return (
    <span className="line-counts">
      {additions > 0 && <span className="line-counts__added">+{additions}</span>}
      {deletions > 0 && <span className="line-counts__deleted">-{deletions}</span>}
    </span>
  );
}
