import { useTranslation } from "react-i18next";
import { aiErrorText } from "../../../shared/ai/error-text";
import type { AiConflictEligibility } from "../../../shared/backend/ai-types";
import type { ConflictFileItem } from "../../../shared/backend/types";
import { stripeClass } from "./row-stripe";

export interface ConflictRowHandlers {
  onFileSelect(path: string, staged: boolean): void;
  onOpenMergeTool(path: string): void;
  onConflictAcceptOurs(path: string): void;
  onConflictAcceptTheirs(path: string): void;
  onStageFile(path: string): void;
}

/** The row's AI button, offered only while AI is enabled. */
export interface ConflictRowAi {
  configured: boolean;
  /** The file's answer, or none while it has not come. */
  eligibility: AiConflictEligibility | undefined;
  onResolve(path: string): void;
  onConfigure(): void;
}

/** The title of an ineligible file: its reason's text, never the raw key. */
const reasonTitle = (reason: string) => aiErrorText({ code: reason }, { ns: "centre", group: "aiErrors" });

/** A file a merge, rebase, cherry-pick or revert stopped on, with the ways to settle it. */
export function ConflictRow(props: {
  file: ConflictFileItem;
  index: number;
  selected: boolean;
  rowStriping: string;
  /** An AI resolution runs: every conflict button waits for it. */
  aiResolving: string | null;
  handlers: ConflictRowHandlers;
  ai?: ConflictRowAi;
}) {
  const { t } = useTranslation("centre");
  const { file, handlers } = props;
  const locked = props.aiResolving !== null;
  const stripe = stripeClass(props.rowStriping, props.index).replace("file-row--", "staging__conflict-row--");
  const stop = (event: { stopPropagation(): void }) => event.stopPropagation();
  const resolvingThis = props.aiResolving === file.path;

  const aiButton = () => {
    const ai = props.ai;
    if (!ai) return null;
    if (!ai.configured) {
      return (
        <button type="button" title={t("staging.configureAiTitle")} disabled={locked} onClick={ai.onConfigure}>
          {t("staging.configureAi")}
        </button>
      );
    }
    const reason = ai.eligibility?.reason;
    const title = resolvingThis
      ? t("staging.aiResolving")
      : reason
        ? reasonTitle(reason)
        : t("staging.resolveWithAiTitle");
    return (
      <button
        type="button"
        className="staging__conflict-ai"
        title={title}
        disabled={locked || ai.eligibility?.eligible !== true}
        onClick={() => ai.onResolve(file.path)}
      >
        {resolvingThis ? t("staging.aiResolving") : t("staging.aiResolve")}
      </button>
    );
  };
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
        {aiButton()}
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
