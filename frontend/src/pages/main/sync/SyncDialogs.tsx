import { useMemo, useState } from "react";
import { useTranslation } from "react-i18next";
import type { BranchInfo, PullAnalysis, PushRejection, RemoteInfo } from "../../../shared/backend/types";
import { validateBranchName } from "../../../shared/git-input-validation";
import { DialogFrame } from "../../../shared/DialogFrame";
import { splitRemoteRef } from "../model/remote-names";
import type { UpstreamMode } from "./sync-controller";

export function DivergentPullDialog(props: {
  analysis: PullAnalysis;
  onChoose(strategy: "rebase" | "merge"): void;
  onCancel(): void;
}) {
  const { t } = useTranslation("centre");
  const { analysis } = props;
  const rows: [string, string][] = [
    [t("divergentPull.branch"), analysis.currentBranch ?? t("divergentPull.currentBranch")],
    [t("divergentPull.upstream"), analysis.upstreamBranch ?? t("divergentPull.noUpstream")],
    [t("divergentPull.ahead"), String(analysis.ahead)],
    [t("divergentPull.behind"), String(analysis.behind)],
  ];
  return (
    <DialogFrame
      className="divergent-pull-dialog"
      titleId="divergent-pull-title"
      title={t("divergentPull.title")}
      onCancel={props.onCancel}
    >
      <p>{t("divergentPull.intro")}</p>
      <dl className="divergent-pull-dialog__rows">
        {rows.map(([label, value]) => (
          <div key={label}>
            <dt>{label}</dt>
            <dd>{value}</dd>
          </div>
        ))}
      </dl>
      <div className="divergent-pull-dialog__options">
        <button type="button" onClick={() => props.onChoose("rebase")}>
          <strong>{t("divergentPull.rebaseTitle")}</strong>
          <span>{t("divergentPull.rebaseBody")}</span>
        </button>
        <button type="button" onClick={() => props.onChoose("merge")}>
          <strong>{t("divergentPull.mergeTitle")}</strong>
          <span>{t("divergentPull.mergeBody")}</span>
        </button>
      </div>
      <p className="dialog__note">{t("divergentPull.note")}</p>
      <div className="dialog__buttons">
        <button type="button" onClick={props.onCancel}>
          {t("divergentPull.cancel")}
        </button>
      </div>
    </DialogFrame>
  );
}

export function PushRejectedDialog(props: {
  rejection: PushRejection;
  onFetch(): void;
  onIntegrate(): void;
  onPublish(): void;
  onRepairUpstream(): void;
  onCancel(): void;
}) {
  const { t } = useTranslation("centre");
  const { rejection } = props;
  const offered = (id: string) => rejection.suggestedNextActions.includes(id);
  return (
    <DialogFrame
      className="push-rejected-dialog"
      titleId="push-rejected-title"
      title={
        <>
          <span className="push-rejected-dialog__icon" aria-hidden="true">
            ⚠
          </span>
          {t("pushRejected.title")}
        </>
      }
      onCancel={props.onCancel}
    >
      <p>{rejection.message}</p>
      <dl className="push-rejected-dialog__rows">
        <div>
          <dt>{t("divergentPull.branch")}</dt>
          <dd>{rejection.currentBranch ?? t("pushRejected.currentBranch")}</dd>
        </div>
        <div>
          <dt>{t("divergentPull.upstream")}</dt>
          <dd>{rejection.upstreamBranch ?? t("pushRejected.noUpstream")}</dd>
        </div>
      </dl>
      <div className="dialog__buttons">
        <button type="button" onClick={props.onCancel}>
          {t("pushRejected.cancel")}
        </button>
        {offered("fetch") && (
          <button type="button" onClick={props.onFetch}>
            {t("pushRejected.fetch")}
          </button>
        )}
        {offered("integrate") && (
          <button type="button" className="dialog__primary" onClick={props.onIntegrate}>
            {t("pushRejected.integrate")}
          </button>
        )}
        {offered("publish") && (
          <button type="button" onClick={props.onPublish}>
            {t("pushRejected.publish")}
          </button>
        )}
        {offered("repair-upstream") && (
          <button type="button" onClick={props.onRepairUpstream}>
            {t("pushRejected.repairUpstream")}
          </button>
        )}
      </div>
    </DialogFrame>
  );
}

/** The names known on a remote: after "remote/", without empty names and "HEAD", sorted. */
export function knownRemoteBranches(branches: readonly BranchInfo[], remote: string): string[] {
  const prefix = `${remote}/`;
  const names = branches
    .filter((branch) => branch.isRemote && branch.name.startsWith(prefix))
    .map((branch) => branch.name.slice(prefix.length))
    .filter((name) => name !== "" && name !== "HEAD");
  return [...new Set(names)].sort();
}

/** The dialog's first values: the current upstream's parts, else the only remote and the branch's name. */
export function upstreamInitialValues(
  branch: BranchInfo,
  remotes: readonly RemoteInfo[],
): { remote: string; remoteBranch: string } {
  const split = branch.upstream
    ? splitRemoteRef(
        branch.upstream,
        remotes.map((remote) => remote.name),
      )
    : null;
  return {
    remote: split?.remote ?? (remotes.length === 1 ? (remotes[0]?.name ?? "") : ""),
    remoteBranch: split?.branch ?? branch.name,
  };
}

export function UpstreamDialog(props: {
  mode: UpstreamMode;
  branch: BranchInfo;
  remotes: readonly RemoteInfo[];
  branches: readonly BranchInfo[];
  onConfirm(remote: string, remoteBranch: string): void;
  onCancel(): void;
}) {
  const { t } = useTranslation();
  const initial = useMemo(() => upstreamInitialValues(props.branch, props.remotes), [props.branch, props.remotes]);
  const [remote, setRemote] = useState(initial.remote);
  const [remoteBranch, setRemoteBranch] = useState(initial.remoteBranch);
  const [filter, setFilter] = useState("");
  const known = useMemo(() => (remote ? knownRemoteBranches(props.branches, remote) : []), [props.branches, remote]);
  const shown = known.filter((name) => name.toLowerCase().includes(filter.toLowerCase()));
  const noRemotes = props.remotes.length === 0;
  const invalid = validateBranchName(remoteBranch);
  const enabled =
    !noRemotes &&
    props.remotes.some((entry) => entry.name === remote) &&
    remote.trim() !== "" &&
    remoteBranch.trim() !== "" &&
    invalid === null;
  const title = t(`sidebar:upstream.${props.mode}`);
  const confirm = () => enabled && props.onConfirm(remote, remoteBranch.trim());
  return (
    <DialogFrame
      className="upstream-dialog"
      titleId="upstream-dialog-title"
      title={title}
      onCancel={props.onCancel}
      style={{ width: 480 }}
    >
      <dl className="upstream-dialog__summary">
        <div>
          <dt>{t("sidebar:upstream.localBranch")}</dt>
          <dd>{props.branch.name}</dd>
        </div>
        <div>
          <dt>{t("sidebar:upstream.willTrack")}</dt>
          <dd>
            {remote && remoteBranch.trim() ? `${remote}/${remoteBranch.trim()}` : t("sidebar:upstream.chooseBranch")}
          </dd>
        </div>
      </dl>
      <label className="dialog__field">
        <span>{t("sidebar:upstream.remote")}</span>
        <select
          value={remote}
          disabled={noRemotes}
          onChange={(event) => {
            setRemote(event.target.value);
            setFilter("");
          }}
        >
          <option value="">{noRemotes ? t("sidebar:upstream.noRemotes") : t("sidebar:upstream.chooseRemote")}</option>
          {props.remotes.map((entry) => (
            <option key={entry.name} value={entry.name}>
              {entry.name}
            </option>
          ))}
        </select>
      </label>
      <label className="dialog__field">
        <span>{t("sidebar:upstream.remoteBranch")}</span>
        <input
          type="text"
          value={remoteBranch}
          placeholder={props.branch.name}
          onChange={(event) => setRemoteBranch(event.target.value)}
          onKeyDown={(event) => event.key === "Enter" && confirm()}
          data-allow-native-context-menu="true"
        />
        {invalid && <span className="dialog__error">{t(`git:${invalid}`)}</span>}
      </label>
      {known.length > 0 && (
        <div className="upstream-dialog__known">
          <span>{t("sidebar:upstream.knownBranches", { remote })}</span>
          <input
            type="text"
            value={filter}
            placeholder={t("sidebar:upstream.filterKnownBranches")}
            onChange={(event) => setFilter(event.target.value)}
          />
          {shown.length === 0 ? (
            <p>{t("sidebar:upstream.noKnownBranches")}</p>
          ) : (
            <ul role="listbox">
              {shown.map((name) => (
                <li
                  key={name}
                  role="option"
                  aria-selected={name === remoteBranch.trim()}
                  onClick={() => setRemoteBranch(name)}
                >
                  {name}
                </li>
              ))}
            </ul>
          )}
        </div>
      )}
      {noRemotes && <p className="dialog__error">{t("sidebar:upstream.addRemoteFirst")}</p>}
      <div className="dialog__buttons">
        <button type="button" onClick={props.onCancel}>
          {t("common:actions.cancel")}
        </button>
        <button type="button" className="dialog__primary" disabled={!enabled} onClick={confirm}>
          {title}
        </button>
      </div>
    </DialogFrame>
  );
}
