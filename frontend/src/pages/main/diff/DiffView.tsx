import { useMemo } from "react";
import { useTranslation } from "react-i18next";
import type { FileDiff } from "../../../shared/backend/types";
import { formatByteSize } from "./byte-size";
import { diffTotals, diffType, numberHunk, splitRows, type DiffRow } from "./hunk-rows";

export type ViewType = "unified" | "split";

export interface DiffViewProps {
  diff: FileDiff;
  viewType: ViewType;
  wrap: boolean;
  hunkAction: "stage" | "unstage" | null;
  hunkBusy: boolean;
  onHunk(index: number, header: string): void;
}

const rowClass = (row: DiffRow | null) => (row ? `diff-line diff-line--${row.kind}` : "diff-line diff-line--empty");
const marker = (row: DiffRow) => (row.kind === "insert" ? "+" : row.kind === "delete" ? "-" : " ");

/** What ends the line, where it is not a plain line feed: a carriage return, or no line feed at all. */
function LineEnd({ row }: { row: DiffRow | null }) {
  const { t } = useTranslation("diffPanel");
  if (!row) return null;
  return (
    <>
      {row.carriageReturn && (
        <span className="diff-line__end-mark" title={t("lineMarks.carriageReturn")}>
          {"\\r"}
        </span>
      )}
      {row.noNewlineAtEnd && <span className="diff-line__end-mark">{t("lineMarks.noNewlineAtEnd")}</span>}
    </>
  );
}

function UnifiedRows({ rows }: { rows: readonly DiffRow[] }) {
  return (
    <>
      {rows.map((row, index) => (
        <tr key={index} className={rowClass(row)}>
          <td className="diff-line__number">{row.oldLineNo ?? ""}</td>
          <td className="diff-line__number">{row.newLineNo ?? ""}</td>
          <td className="diff-line__code">
            <span className="diff-line__marker">{marker(row)}</span>
            {row.content}
            <LineEnd row={row} />
          </td>
        </tr>
      ))}
    </>
  );
}

function SplitRowsView({ rows }: { rows: readonly DiffRow[] }) {
  const pairs = useMemo(() => splitRows(rows), [rows]);
  return (
    <>
      {pairs.map((pair, index) => (
        <tr key={index}>
          <td className={`diff-line__number ${rowClass(pair.left)}`}>{pair.left?.oldLineNo ?? ""}</td>
          <td className={`diff-line__code ${rowClass(pair.left)}`}>
            {pair.left?.content ?? ""}
            <LineEnd row={pair.left} />
          </td>
          <td className={`diff-line__number ${rowClass(pair.right)}`}>{pair.right?.newLineNo ?? ""}</td>
          <td className={`diff-line__code ${rowClass(pair.right)}`}>
            {pair.right?.content ?? ""}
            <LineEnd row={pair.right} />
          </td>
        </tr>
      ))}
    </>
  );
}

/** The hunks of one file, each under its header row with the hunk's stage or unstage button. */
export function DiffView(props: DiffViewProps) {
  const { t } = useTranslation("diffPanel");
  const { diff } = props;
  const hunks = useMemo(() => diff.hunks.map(numberHunk), [diff]);
  if (diff.tooLargeBytes !== undefined) {
    return (
      <div className="diff-panel__placeholder" data-too-large={diff.tooLargeBytes}>
        {t("placeholders.tooLarge", { size: formatByteSize(diff.tooLargeBytes) })}
      </div>
    );
  }
  if (diff.isBinary) return <div className="diff-panel__placeholder">{t("placeholders.binaryChanged")}</div>;
  if (diff.hunks.length === 0) return <div className="diff-panel__placeholder">{t("placeholders.emptyFile")}</div>;
  const type = diffType(diffTotals(diff));
  const columns = props.viewType === "split" ? 4 : 3;
  return (
    <div
      className={`diff-panel__react-diff diff-panel__react-diff--${type}${props.wrap ? " diff-panel__react-diff--wrap" : ""}`}
      data-diff-type={type}
    >
      <table className={`diff-table diff-table--${props.viewType}`}>
        {props.viewType === "split" && (
          <colgroup>
            <col className="diff-table__number-col" />
            <col />
            <col className="diff-table__number-col" />
            <col />
          </colgroup>
        )}
        {hunks.map((hunk, index) => (
          <tbody key={index}>
            <tr className="diff-panel__hunk-header">
              <td colSpan={columns}>
                <div className="diff-panel__hunk-bar">
                  <span className="diff-panel__hunk-text">{hunk.header}</span>
                  {props.hunkAction && (
                    <button
                      type="button"
                      className={`diff-hunk__stage-btn${props.hunkAction === "unstage" ? " diff-hunk__stage-btn--unstage" : ""}`}
                      disabled={props.hunkBusy}
                      onClick={() => props.onHunk(index, hunk.header)}
                    >
                      {t(props.hunkAction === "stage" ? "toolbar.stageHunk" : "toolbar.unstageHunk")}
                    </button>
                  )}
                </div>
              </td>
            </tr>
            {props.viewType === "split" ? <SplitRowsView rows={hunk.rows} /> : <UnifiedRows rows={hunk.rows} />}
          </tbody>
        ))}
      </table>
    </div>
  );
}
