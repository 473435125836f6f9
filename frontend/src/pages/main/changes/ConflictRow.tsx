import { useTranslation } from "react-i18next";
import type { ConflictFileItem } from "../../../shared/backend/types";
import { stripeClass } from "./row-stripe";

export interface ConflictRowHandlers {
  onFileSelect(path: string, staged: boolean): void;
  onOpenMergeTool(path: string): void;
  onConflictAcceptOurs(path: string): void;
  onConflictAcceptTheirs(path: string): void;
  onStageFile(path: string): void;
}

/** A file a merge, rebase, cherry-pick or revert stopped on, with the ways to settle it. */
export function ConflictRow(props: {
  file: ConflictFileItem;
  index: number;
  selected: boolean;
  rowStriping: string;
  /** An AI resolution runs: every conflict button waits for it. */
  aiResolving: string | null;
  handlers: ConflictRowHandlers;
}) {
  const { t } = useTranslation("centre");
  const { file, handlers } = props;
  const locked = props.aiResolving !== null;
  const stripe = stripeClass(props.rowStriping, props.index).replace("file-row--", "staging__conflict-row--");
  const stop = (event: { stopPropagation(): void }) => event.stopPropagation();
  return (
    <div
      className={`staging__conflict-row${stripe}${props.selected ? " staging__conflict-row--selected" : ""}${
        props.aiResolving === file.path ? " staging__conflict-row--ai-resolving" : ""
      }`}
      title={file.path}
      onClick={() => handlers.onFileSelect(file.path, false)}
      onDoubleClick={() => {
        if (!locked) handlers.onOpenMergeTool(file.path);
      }}
    >
      <span className="staging__conflict-badge" aria-hidden="true">
        C
      </span>
      <span className="staging__conflict-path">{file.path}</span>
      <span className="staging__conflict-type">{file.conflictType.replaceAll("_", " ")}</span>
      <span className="staging__conflict-actions" onClick={stop} onDoubleClick={stop}>
        <button
          type="button"
          title={t("staging.openInMergeTool")}
          disabled={locked}
          onClick={() => handlers.onOpenMergeTool(file.path)}
        >
          {t("common:actions.open")}
        </button>
        <button
          type="button"
          title={t("staging.acceptOurs")}
          disabled={locked}
          onClick={() => handlers.onConflictAcceptOurs(file.path)}
        >
          {t("staging.ours")}
        </button>
        <button
          type="button"
          title={t("staging.acceptTheirs")}
          disabled={locked}
          onClick={() => handlers.onConflictAcceptTheirs(file.path)}
        >
          {t("staging.theirs")}
        </button>
        <button
          type="button"
          title={t("staging.markResolved")}
          disabled={locked}
          onClick={() => handlers.onStageFile(file.path)}
        >
          {t("staging.resolve")}
        </button>
      </span>
    </div>
  );
}
