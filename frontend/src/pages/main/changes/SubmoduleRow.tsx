import { useRef } from "react";
import { useTranslation } from "react-i18next";
import type { SubmoduleStatus } from "../../../shared/backend/types";
import type { SubmoduleFeedback } from "../actions/submodule-controller";
import { stripeClass } from "./row-stripe";
import { submoduleButtons, type SubmoduleButton } from "./submodule-buttons";
import { SubmoduleFeedbackLine } from "./SubmoduleFeedbackLine";
import { useLayoutMeasure } from "./use-layout-measure";

export interface SubmoduleRowHandlers {
  onSubmoduleSelect(path: string): void;
  onSubmoduleInit(path: string): void;
  onSubmoduleUpdate(path: string): void;
  onSubmoduleSync(path: string): void;
  onSubmoduleFetch(path: string): void;
  onSubmodulePull(path: string): void;
  onSubmoduleOpen(path: string): void;
  onSubmodulePrepareRemote?: (path: string) => void;
  onDismissSubmoduleFeedback?: (path: string) => void;
}

const short = (hash: string | null) => (hash ? hash.slice(0, 7) : "-");

export function SubmoduleRow(props: {
  submodule: SubmoduleStatus;
  index: number;
  selected: boolean;
  rowStriping: string;
  busy: boolean;
  feedback: SubmoduleFeedback | undefined;
  diagnosticShown: boolean;
  onToggleDiagnostic(): void;
  /** The buttons have wrapped and take this much more height than their one line, or 0. */
  onButtonsWrap?(height: number): void;
  handlers: SubmoduleRowHandlers;
}) {
  const { t } = useTranslation("centre");
  const { submodule, handlers, feedback } = props;
  const path = submodule.path;
  const running = feedback && (feedback.phase === "running" || feedback.phase === "refreshing");
  const calls: Record<SubmoduleButton, ((path: string) => void) | undefined> = {
    initialise: handlers.onSubmoduleInit,
    checkout: handlers.onSubmoduleUpdate,
    prepareRemote: handlers.onSubmodulePrepareRemote,
    sync: handlers.onSubmoduleSync,
    fetch: handlers.onSubmoduleFetch,
    pull: handlers.onSubmodulePull,
    open: handlers.onSubmoduleOpen,
  };
  const branch = submodule.currentBranch ?? submodule.branch ?? t("staging.detachedOrUninitialised");
  const stripe = stripeClass(props.rowStriping, props.index).replace("file-row--", "submodule-row--");
  const stop = (event: { stopPropagation(): void }) => event.stopPropagation();
  // The height the buttons take beyond their first line once they wrap, told when it changes.
  const toldWrap = useRef(0);
  const strip = useLayoutMeasure<HTMLDivElement>((element) => {
    const first = element.firstElementChild;
    const extra = first instanceof HTMLElement ? Math.max(0, Math.ceil(element.scrollHeight - first.offsetHeight)) : 0;
    if (extra === toldWrap.current) return;
    toldWrap.current = extra;
    props.onButtonsWrap?.(extra);
  });
  return (
    <div
      className={`submodule-row${stripe}${props.selected ? " submodule-row--selected" : ""}`}
      data-submodule={path}
      onClick={() => handlers.onSubmoduleSelect(path)}
      onDoubleClick={() => {
        if (submodule.initialised) handlers.onSubmoduleOpen(path);
      }}
    >
      <div className="submodule-row__line">
        <span className={`submodule-row__state submodule-row__state--${submodule.state}`}>
          {t(`git:submoduleState.${submodule.state}`)}
        </span>
        <span className="submodule-row__path">{path}</span>
        <span className="submodule-row__branch">{branch}</span>
      </div>
      <div className="submodule-row__details">
        <span>{t("staging.expected", { hash: short(submodule.expectedCommit) })}</span>
        <span>{t("staging.checkedOut", { hash: short(submodule.checkedOutCommit) })}</span>
        {submodule.configuredUrl && (
          <span className="submodule-row__url" title={submodule.configuredUrl}>
            {submodule.configuredUrl}
          </span>
        )}
      </div>
      <div ref={strip} className="submodule-row__buttons" onClick={stop} onDoubleClick={stop}>
        {submoduleButtons(submodule, props.busy, handlers.onSubmodulePrepareRemote !== undefined).map((state) => {
          const call = calls[state.button];
          // Each button is named for the controller's action that it starts.
          const mine = running && feedback.action === state.button;
          return (
            <button
              key={state.button}
              type="button"
              data-action={state.button}
              disabled={!state.enabled || !call}
              title={state.titleKey ? t(state.titleKey) : undefined}
              onClick={() => call?.(path)}
            >
              {mine && <span className="spinner" aria-hidden="true" />}
              {mine ? t(`staging.submoduleAction.${state.button}`) : t(state.labelKey)}
            </button>
          );
        })}
      </div>
      {feedback && (
        <SubmoduleFeedbackLine
          feedback={feedback}
          diagnosticShown={props.diagnosticShown}
          onToggleDiagnostic={props.onToggleDiagnostic}
          onDismiss={
            handlers.onDismissSubmoduleFeedback ? () => handlers.onDismissSubmoduleFeedback?.(path) : undefined
          }
        />
      )}
    </div>
  );
}
