import { memo, type ReactNode } from "react";
import { useTranslation } from "react-i18next";
import type { CommitHistoryItem } from "../../../shared/backend/types";
import { gradientId, laneCentre, segmentPath, type GraphRow } from "./commit-graph";

export interface GraphCellProps {
  commit: CommitHistoryItem;
  row: GraphRow;
  width: number;
  offset: number;
  /** The hovered or selected commit's ancestry; null highlights nothing. */
  highlight: ReadonlySet<string> | null;
}

const LANE_COLOURS = 8;
const laneColour = (lane: number) => `var(--commit-graph-lane-${lane % LANE_COLOURS})`;

/** One row's slice of the commit graph: its lines as a stretched picture and its node as a dot. */
export const GraphCell = memo(function GraphCell({ commit, row, width, offset, highlight }: GraphCellProps) {
  const { t } = useTranslation("centre");
  const units = 100 * row.heightUnits;
  const pieceClass = (hash: string) =>
    highlight === null
      ? "log-view__graph-piece"
      : `log-view__graph-piece log-view__graph-piece--${highlight.has(hash) ? "active" : "dimmed"}`;
  const [first, ...merged] = commit.parentHashes;
  const label = [
    t("log.graphCommit", { hash: commit.shortHash }),
    t("log.graphLaneHint"),
    ...(first ? [t("log.graphFirstParent", { hash: first.slice(0, 7) })] : []),
    ...(merged.length > 0
      ? [t("log.graphMergedParents", { hashes: merged.map((hash) => hash.slice(0, 7)).join(", ") })]
      : []),
    ...(commit.refDecorations.length > 0
      ? [t("log.graphRefs", { refs: commit.refDecorations.map((ref) => ref.name).join(", ") })]
      : []),
  ].join("\n");
  const node = row.segments.find((segment) => segment.kind === "node");
  // The straight lines between two curves are drawn as one path for each colour and state: they
  // meet only where a lane's halves join in the same colour, so the picture is the same, with a
  // few elements a row to lay out and paint instead of one for each line.
  const pieces: ReactNode[] = [];
  let lines = new Map<string, { className: string; colour: number; paths: string[] }>();
  const drawLines = () => {
    for (const { className, colour, paths } of lines.values()) {
      pieces.push(
        <path
          key={pieces.length}
          className={className}
          d={paths.join(" ")}
          stroke={laneColour(colour)}
          strokeLinecap="square"
          vectorEffect="non-scaling-stroke"
        />,
      );
    }
    lines = new Map();
  };
  row.segments.forEach((segment, position) => {
    if (segment.kind === "node") return;
    if (segment.kind === "vertical") {
      const className = pieceClass(segment.hash);
      const group = `${segment.colour % LANE_COLOURS} ${className}`;
      const shared = lines.get(group);
      if (shared) shared.paths.push(segmentPath(segment));
      else lines.set(group, { className, colour: segment.colour, paths: [segmentPath(segment)] });
      return;
    }
    drawLines();
    const id = gradientId(row.hash, position, segment);
    pieces.push(
      <g key={pieces.length}>
        <defs>
          <linearGradient
            id={id}
            gradientUnits="userSpaceOnUse"
            x1={laneCentre(segment.fromLane)}
            y1={segment.from}
            x2={laneCentre(segment.toLane)}
            y2={segment.to}
          >
            <stop offset="0" stopColor={laneColour(segment.fromLane)} />
            <stop offset="1" stopColor={laneColour(segment.toLane)} />
          </linearGradient>
        </defs>
        <path
          className={pieceClass(segment.hash)}
          d={segmentPath(segment)}
          fill="none"
          stroke={`url(#${id})`}
          strokeLinecap="round"
          vectorEffect="non-scaling-stroke"
        />
      </g>,
    );
  });
  drawLines();
  return (
    <span className="log-view__graph" style={{ width }} title={label} aria-label={label} role="img">
      <svg
        className="log-view__graph-lines"
        width={width}
        height="100%"
        viewBox={`${offset} 0 ${width} ${units}`}
        preserveAspectRatio="none"
        aria-hidden="true"
      >
        {pieces}
      </svg>
      {node && (
        <span
          className={`log-view__graph-node ${pieceClass(node.hash)}`}
          style={{
            left: laneCentre(node.lane) - offset - 4,
            top: `calc(${(50 / units) * 100}% - 4px)`,
            background: laneColour(node.colour),
          }}
        />
      )}
    </span>
  );
});
