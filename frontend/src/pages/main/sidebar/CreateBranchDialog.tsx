import { useMemo, useState } from "react";
import { useTranslation } from "react-i18next";
import type { BranchInfo, CreateBranchRequest, TagInfo } from "../../../shared/backend/types";
import {
  changeRevisionType,
  revisionChoices,
  trackingBranchName,
  type RevisionState,
  type RevisionType,
} from "./create-branch-model";
import { VirtualList } from "../../../shared/VirtualList";
import { DialogFrame } from "../../../shared/DialogFrame";
import { branchNameMessage } from "./name-checks";

const typeWords: Record<RevisionType, string> = {
  local: "revisionBranches",
  remote: "revisionRemoteBranches",
  tag: "revisionTags",
};

export function CreateBranchDialog(props: {
  branches: readonly BranchInfo[];
  tags: readonly TagInfo[];
  currentBranch: string | null;
  initialType?: RevisionType;
  initialRevision?: string;
  onConfirm(request: Omit<CreateBranchRequest, "repoPath">): void;
  onCancel(): void;
}) {
  const { t } = useTranslation();
  const lists = { branches: props.branches, tags: props.tags };
  const [name, setName] = useState("");
  const [filter, setFilter] = useState("");
  const [checkout, setCheckout] = useState(true);
  const [state, setState] = useState<RevisionState>(() => ({
    type: props.initialType ?? "local",
    revision: props.initialRevision ?? props.currentBranch ?? "",
    trackRemote: false,
    matchTrackingBranch: false,
  }));
  const choices = useMemo(
    () => revisionChoices(state.type, filter, { branches: props.branches, tags: props.tags }),
    [state.type, filter, props.branches, props.tags],
  );
  const matching = state.type === "remote" && state.matchTrackingBranch;
  const shownName = matching ? trackingBranchName(state.revision) : name;
  const allNames = useMemo(() => props.branches.map((branch) => branch.name), [props.branches]);
  const message = branchNameMessage(shownName, allNames, t);
  const trimmed = shownName.trim();
  const enabled = trimmed !== "" && !message && state.revision !== "";
  const typeWord = t(`sidebar:createBranch.${typeWords[state.type]}`);

  const submit = () => {
    if (!enabled) return;
    props.onConfirm({
      branchName: trimmed,
      baseRef: state.revision,
      checkoutAfterCreation: checkout,
      trackRemote: state.type === "remote" && state.trackRemote,
      matchTrackingBranch: state.type === "remote" && state.matchTrackingBranch,
    });
  };

  return (
    <DialogFrame
      className="create-branch-dialog"
      titleId="create-branch-title"
      title={t("sidebar:createBranch.title")}
      onCancel={props.onCancel}
    >
      <label className="dialog__field">
        <span>{t("sidebar:createBranch.branchName")}</span>
        <input
          type="text"
          value={shownName}
          readOnly={matching}
          placeholder={t("sidebar:createBranch.branchNamePlaceholder")}
          autoFocus
          onChange={(event) => setName(event.target.value)}
          onKeyDown={(event) => event.key === "Enter" && submit()}
          data-allow-native-context-menu="true"
        />
        {message && <span className="dialog__error">{message}</span>}
      </label>
      <fieldset className="create-branch-dialog__revision">
        <legend>{t("sidebar:createBranch.revision")}</legend>
        <div className="create-branch-dialog__types" role="group">
          {(["local", "remote", "tag"] as const).map((type) => (
            <button
              key={type}
              type="button"
              aria-pressed={state.type === type}
              onClick={() => setState((current) => changeRevisionType(current, type, lists, props.currentBranch))}
            >
              {t(
                `sidebar:createBranch.${type === "local" ? "localBranch" : type === "remote" ? "remoteBranch" : "fromTag"}`,
              )}
            </button>
          ))}
        </div>
        <input
          type="text"
          value={filter}
          placeholder={t("sidebar:createBranch.filter", { type: typeWord })}
          onChange={(event) => setFilter(event.target.value)}
        />
        {choices.length === 0 ? (
          <p className="create-branch-dialog__empty">{t("sidebar:createBranch.noRevisions", { type: typeWord })}</p>
        ) : (
          <VirtualList
            className="create-branch-dialog__list"
            items={choices}
            itemKey={(choice) => choice}
            rowHeight={24}
            renderItem={(choice) => (
              <div
                className="create-branch-dialog__choice"
                role="option"
                aria-selected={choice === state.revision}
                onClick={() => setState((current) => ({ ...current, revision: choice }))}
              >
                {choice}
              </div>
            )}
          />
        )}
      </fieldset>
      <label className="create-branch-dialog__option">
        <input type="checkbox" checked={checkout} onChange={(event) => setCheckout(event.target.checked)} />
        {t("sidebar:createBranch.checkoutAfterCreation")}
      </label>
      {state.type === "remote" && (
        <>
          <label className="create-branch-dialog__option">
            <input
              type="checkbox"
              checked={state.trackRemote}
              onChange={(event) => {
                const on = event.target.checked;
                setState((current) => ({
                  ...current,
                  trackRemote: on,
                  matchTrackingBranch: on && current.matchTrackingBranch,
                }));
              }}
            />
            {t("sidebar:createBranch.setTracking")}
          </label>
          <label className="create-branch-dialog__option">
            <input
              type="checkbox"
              checked={state.matchTrackingBranch}
              disabled={!state.trackRemote}
              onChange={(event) => {
                const on = event.target.checked;
                setState((current) => ({ ...current, matchTrackingBranch: on }));
              }}
            />
            {t("sidebar:createBranch.matchTrackingBranch")}
          </label>
        </>
      )}
      <div className="dialog__buttons">
        <button type="button" onClick={props.onCancel}>
          {t("common:actions.cancel")}
        </button>
        <button type="button" className="dialog__primary" disabled={!enabled} onClick={submit}>
          {t("sidebar:createBranch.create")}
        </button>
      </div>
    </DialogFrame>
  );
}
