import { useEffect, useMemo, useState } from "react";
import { useTranslation } from "react-i18next";
import type { CommitFileItem } from "../../../shared/backend/types";
import { stripeClass } from "../changes/row-stripe";
import { icons } from "../titlebar/icons";
import { commitFileRows, commitStatusLetter } from "./commit-files";

/** The files of the selected commit as a searchable folder tree. */
export function CommitFileBrowser(props: {
  commitHash: string;
  files: readonly CommitFileItem[];
  rowStriping: string;
  onOpen(path: string): void;
}) {
  const { t } = useTranslation("diffPanel");
  const { t: tCommon } = useTranslation("common");
  const [search, setSearch] = useState("");
  const [overrides, setOverrides] = useState<ReadonlyMap<string, boolean>>(new Map());
  const [highlighted, setHighlighted] = useState<string | null>(null);

  useEffect(() => {
    setSearch("");
    setOverrides(new Map());
    setHighlighted(null);
  }, [props.commitHash]);

  const rows = useMemo(() => commitFileRows(props.files, search, overrides), [props.files, search, overrides]);

  return (
    <div className="diff-panel__commit-files">
      <input
        type="search"
        placeholder={t("searchCommitFiles")}
        aria-label={t("searchCommitFiles")}
        value={search}
        onChange={(event) => setSearch(event.target.value)}
        onKeyDown={(event) => {
          if (event.key === "Escape") setSearch("");
        }}
      />
      {rows.length === 0 && <div className="diff-panel__placeholder">{t("placeholders.noMatchingCommitFiles")}</div>}
      {rows.map((row) => {
        const indent = row.depth > 0 ? { paddingLeft: 8 + 18 * row.depth } : undefined;
        if (row.type === "directory") {
          const { node } = row;
          return (
            <div key={`directory:${node.path}`} className="diff-panel__commit-folder-row" style={indent}>
              {node.children.length > 0 && (
                <button
                  type="button"
                  aria-label={t(row.expanded ? "collapseFolder" : "expandFolder", { path: node.path })}
                  onClick={() => setOverrides((current) => new Map(current).set(node.path, !row.expanded))}
                >
                  {row.expanded ? "▾" : "▸"}
                </button>
              )}
              <span className="staging__folder-icon" aria-hidden="true">
                {icons.folder}
              </span>
              <span className="diff-panel__commit-folder-name">{node.name}</span>
              <span className="diff-panel__commit-folder-count">{tCommon("fileCount", { count: node.fileCount })}</span>
            </div>
          );
        }
        const { entry } = row.node;
        const selected = highlighted === entry.path ? " diff-panel__commit-file-row--selected" : "";
        return (
          <button
            key={`file:${entry.path}`}
            type="button"
            className={`diff-panel__commit-file-row${stripeClass(props.rowStriping, row.fileIndex)}${selected}`}
            style={indent}
            title={entry.path}
            onClick={() => setHighlighted(entry.path)}
            onDoubleClick={() => props.onOpen(entry.path)}
          >
            <span
              className={`diff-panel__commit-file-status diff-panel__commit-file-status--${entry.status.toLowerCase()}`}
            >
              {commitStatusLetter(entry.status)}
            </span>
            <span className="diff-panel__commit-file-path">{row.depth === 0 ? entry.path : row.node.name}</span>
          </button>
        );
      })}
    </div>
  );
}
