import { useCallback, useEffect, useRef, useState, type RefObject } from "react";
import { useTranslation } from "react-i18next";
import type { BranchInfo, RepoOpenLocationKind } from "../../../shared/backend/types";
import type { DesktopEnvironment } from "../root/platform";
import { repositoryName } from "../root/recent-list";
import { ActionButton } from "./ActionButton";
import { Avatar } from "./Avatar";
import { icons } from "./icons";
import { MoreMenu, type MoreMenuActions } from "./MoreMenu";
import { OpenInMenu } from "./OpenInMenu";
import { OpenMenu } from "./OpenMenu";
import { RepoArea } from "./RepoArea";
import { SearchField } from "./SearchField";
import type { SearchQuery } from "../model/search-query";

/** The handlers of the sync and change buttons; a button without one stays disabled. */
export interface SyncActions {
  fetch?: () => void;
  pull?: () => void;
  push?: () => void;
  pushWithLease?: () => void;
  stash?: () => void;
}

export interface TitleBarProps {
  desktop: DesktopEnvironment;
  repoPath: string | null;
  displayName: string | null;
  currentBranch: string | null;
  branchInfo: BranchInfo | null;
  identityName: string;
  avatarUrl: string | null;
  recent: readonly string[];
  searchQuery: SearchQuery;
  setSearchQuery: (query: string) => void;
  searchRef: RefObject<HTMLInputElement | null>;
  pushLabel: string;
  pushDisabled: boolean;
  pushTooltip?: string;
  pushWithLeaseOffered: boolean;
  anyChecked: boolean;
  remoteOperation: "fetch" | "pull" | "push" | null;
  mutationBusy: boolean;
  identityPanelOpen: boolean;
  toggleIdentityPanel: () => void;
  sync: SyncActions;
  more: MoreMenuActions;
  repository: {
    initialise: () => void;
    clone: () => void;
    openExisting: () => void;
    open: (path: string) => void;
    removeRecent: (path: string) => void;
    openLocation: (kind: RepoOpenLocationKind) => void;
    about: () => void;
    settings: () => void;
  };
}

function PushOptions({
  disabled,
  pushWithLease,
  resetKey,
}: {
  disabled: boolean;
  pushWithLease?: () => void;
  resetKey: string;
}) {
  const { t } = useTranslation("titlebar");
  const [open, setOpen] = useState(false);
  const buttonRef = useRef<HTMLButtonElement>(null);
  const menuRef = useRef<HTMLDivElement>(null);
  useEffect(() => setOpen(false), [resetKey]);
  const close = useCallback((refocus: boolean) => {
    setOpen(false);
    if (refocus) buttonRef.current?.focus();
  }, []);
  return (
    <div
      className="titlebar__menu-anchor"
      ref={menuRef}
      onBlur={(event) => {
        if (!menuRef.current?.contains(event.relatedTarget as Node | null)) setOpen(false);
      }}
      onKeyDown={(event) => {
        if (event.key === "Escape" && open) close(true);
      }}
    >
      <ActionButton
        buttonRef={buttonRef}
        icon={icons.chevron}
        label={t("actions.pushOptions")}
        className="titlebar__action-btn--chevron"
        disabled={disabled || !pushWithLease}
        ariaHasPopup
        ariaExpanded={open}
        onClick={() => setOpen((value) => !value)}
      />
      {open && (
        <div className="titlebar__menu" role="menu">
          <button
            type="button"
            role="menuitem"
            className="titlebar__menu-item"
            onClick={() => {
              close(false);
              pushWithLease?.();
            }}
          >
            {t("actions.forcePushWithLease")}
          </button>
        </div>
      )}
    </div>
  );
}

/** The strip below the native title bar: repository, sync buttons, menus, search and identity. */
export function TitleBar(props: TitleBarProps) {
  const { t } = useTranslation("titlebar");
  const { repoPath, remoteOperation, mutationBusy, sync, repository } = props;
  const repoOpen = repoPath !== null;
  const syncDisabled = !repoOpen || remoteOperation !== null || mutationBusy;
  const pushDisabled = syncDisabled || props.pushDisabled;
  const behind = props.branchInfo?.behind ?? 0;
  const ahead = props.branchInfo?.ahead ?? 0;
  const isPushLabel = props.pushLabel === t("actions.push");
  const isMac = props.desktop === "macos";
  const name = repoPath ? props.displayName || repositoryName(repoPath) : "";

  return (
    <header className={`titlebar titlebar--${props.desktop} titlebar--native`}>
      <RepoArea repoPath={repoPath} name={name} branch={props.currentBranch} />
      <div className="titlebar__actions">
        <ActionButton
          icon={icons.fetch}
          label={t("actions.fetch")}
          disabled={syncDisabled || !sync.fetch}
          loading={remoteOperation === "fetch"}
          onClick={sync.fetch}
        />
        <ActionButton
          icon={icons.pull}
          label={t("actions.pull")}
          badge={behind}
          disabled={syncDisabled || !sync.pull}
          loading={remoteOperation === "pull"}
          onClick={sync.pull}
        />
        <ActionButton
          icon={icons.push}
          label={props.pushLabel}
          badge={isPushLabel ? ahead : null}
          disabled={pushDisabled || !sync.push}
          loading={remoteOperation === "push"}
          tooltip={props.pushTooltip}
          onClick={sync.push}
        />
        {props.pushWithLeaseOffered && (
          <PushOptions
            disabled={pushDisabled}
            pushWithLease={sync.pushWithLease}
            resetKey={`${repoPath}|${props.currentBranch}|${props.branchInfo?.upstream ?? ""}|${pushDisabled}`}
          />
        )}
        <ActionButton
          icon={icons.stash}
          label={t("actions.stash")}
          disabled={!repoOpen || mutationBusy || !sync.stash}
          onClick={sync.stash}
        />
        <MoreMenu repoOpen={repoOpen} mutationBusy={mutationBusy} anyChecked={props.anyChecked} actions={props.more} />
      </div>
      <div className="titlebar__separator" />
      <div className="titlebar__repository-actions">
        <button
          type="button"
          className="titlebar__labelled-btn"
          title={t("actions.initialiseRepository")}
          onClick={repository.initialise}
        >
          <span className="titlebar__icon" aria-hidden="true">
            {icons.newRepo}
          </span>
          <span className="titlebar__labelled-text">{t("actions.new")}</span>
        </button>
        <button
          type="button"
          className="titlebar__labelled-btn"
          title={t("actions.cloneRepository")}
          onClick={repository.clone}
        >
          <span className="titlebar__icon" aria-hidden="true">
            {icons.clone}
          </span>
          <span className="titlebar__labelled-text">{t("actions.clone")}</span>
        </button>
        <OpenMenu
          repoPath={repoPath}
          recent={props.recent}
          openExisting={repository.openExisting}
          open={repository.open}
          removeRecent={repository.removeRecent}
        />
        <OpenInMenu repoPath={repoPath} openLocation={repository.openLocation} />
      </div>
      <div className="titlebar__separator" />
      <SearchField
        store={props.searchQuery}
        setQuery={props.setSearchQuery}
        inputRef={props.searchRef}
        disabled={!repoOpen}
        isMac={isMac}
      />
      <div className="titlebar__end">
        <button
          type="button"
          className="titlebar__icon-btn"
          title={t("actions.about")}
          aria-label={t("actions.about")}
          onClick={repository.about}
        >
          {icons.info}
        </button>
        <button
          type="button"
          className="titlebar__icon-btn titlebar__settings"
          title={t("settings:labels.settings")}
          aria-label={t("settings:labels.settings")}
          onClick={repository.settings}
        >
          {icons.settings}
        </button>
        <Avatar
          name={props.identityName}
          url={props.avatarUrl}
          active={props.identityPanelOpen}
          onClick={props.toggleIdentityPanel}
          label={props.identityName}
        />
      </div>
    </header>
  );
}
