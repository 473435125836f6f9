import { useEffect, useMemo, useState, type KeyboardEvent, type MouseEvent } from "react";
import { useTranslation } from "react-i18next";
import type { BranchInfo, RemoteInfo, StashEntry, TagInfo } from "../../../shared/backend/types";
import {
  createMenuOwner,
  isContextMenuKey,
  keyboardMenuPoint,
  type MenuEntry,
  type MenuRequest,
} from "../../../shared/context-menu";
import { redactUrlPasswords } from "../../../shared/url-redaction";
import { VirtualList } from "../../../shared/VirtualList";
import type { BranchRemoteOperation } from "../model/activity";
import type { UpstreamMode } from "../sync/sync-controller";
import "./sidebar.css";

export type SidebarTab = "branches" | "tags" | "remotes" | "stashes";

// Lists of thousands of refs put only the rows in view in the page.
const BRANCH_ROW_HEIGHT = 40;
const ROW_HEIGHT = 28;

/** Everything the sidebar's buttons and menus do. */
export interface SidebarHandlers {
  switchTo(branch: string): void;
  checkoutRemoteBranch(remoteBranch: string): void;
  openCreateBranch(): void;
  openRename(branch: string): void;
  deleteBranch(branch: string): void;
  forceDeleteBranch(branch: string): void;
  deleteRemoteBranch(remoteBranch: string): void;
  pushBranch(branch: BranchInfo): void;
  pullBranch(branch: BranchInfo): void;
  openUpstream(mode: UpstreamMode, branch: BranchInfo): void;
  /** Absent until merging and rebasing from the sidebar exist: the entries stay disabled. */
  merge?: (branch: string) => void;
  rebaseOnto?: (branch: string) => void;
  openAddRemote(): void;
  openEditRemote(remote: RemoteInfo): void;
  fetchRemote(remote: string): void;
  pruneRemote(remote: string): void;
  removeRemote(remote: string): void;
  openCreateTag(): void;
  pushTag(tag: string): void;
  deleteRemoteTag(tag: string): void;
  createBranchFromTag(tag: string): void;
  deleteTag(tag: string): void;
  applyStash(stash: StashEntry): void;
  popStash(stash: StashEntry): void;
  dropStash(stash: StashEntry): void;
}

export interface SidebarProps {
  repoPath: string;
  currentBranch: string | null;
  branches: readonly BranchInfo[];
  tags: readonly TagInfo[];
  remotes: readonly RemoteInfo[];
  stashes: readonly StashEntry[];
  branchRemoteOperation: BranchRemoteOperation | null;
  remoteBusy: boolean;
  stashBusy: boolean;
  handlers: SidebarHandlers;
  /** Shows a native menu; the shell's by default. */
  showMenu?: (request: MenuRequest) => Promise<void>;
}

function useMenu(showMenu?: SidebarProps["showMenu"]) {
  const owner = useMemo(() => createMenuOwner(showMenu), [showMenu]);
  useEffect(() => () => owner.dispose(), [owner]);
  return {
    onContextMenu: (entries: () => MenuEntry[]) => (event: MouseEvent) => {
      event.preventDefault();
      void owner.open({ x: event.clientX, y: event.clientY, entries: entries() });
    },
    onKeyDown: (entries: () => MenuEntry[]) => (event: KeyboardEvent) => {
      if (!isContextMenuKey(event)) return;
      event.preventDefault();
      void owner.open({ ...keyboardMenuPoint(event.currentTarget), entries: entries() });
    },
  };
}

/** Whole seconds since a branch remote operation started, ticking while one runs. */
function useSeconds(since: number | null): number {
  const [now, setNow] = useState(() => Date.now());
  useEffect(() => {
    if (since === null) return;
    setNow(Date.now());
    const timer = setInterval(() => setNow(Date.now()), 1000);
    return () => clearInterval(timer);
  }, [since]);
  return since === null ? 0 : Math.max(0, Math.floor((now - since) / 1000));
}

export function Sidebar(props: SidebarProps) {
  const { t } = useTranslation("sidebar");
  const [tab, setTab] = useState<SidebarTab>("branches");
  const tabs: SidebarTab[] = ["branches", "tags", "remotes", "stashes"];
  return (
    <div className="sidebar">
      <div className="sidebar__tabs" role="tablist">
        {tabs.map((name) => (
          <button
            key={name}
            type="button"
            role="tab"
            aria-selected={tab === name}
            className={`sidebar__tab${tab === name ? " sidebar__tab--active" : ""}`}
            title={t(`sections.${name}`)}
            onClick={() => setTab(name)}
          >
            {t(`sections.${name}`)}
          </button>
        ))}
      </div>
      <div className="sidebar__list" role="tabpanel">
        {tab === "branches" && <BranchesTab {...props} />}
        {tab === "tags" && <TagsTab {...props} />}
        {tab === "remotes" && <RemotesTab {...props} />}
        {tab === "stashes" && <StashesTab {...props} />}
      </div>
    </div>
  );
}

function BranchesTab(props: SidebarProps) {
  const { t } = useTranslation();
  const { handlers, remoteBusy } = props;
  const menu = useMenu(props.showMenu);
  const running = props.branchRemoteOperation?.repoPath === props.repoPath ? props.branchRemoteOperation : null;
  const seconds = useSeconds(running?.startedAt ?? null);
  const local = props.branches.filter((branch) => !branch.isRemote);

  const statusLine = (branch: BranchInfo): string | null => {
    if (running?.branchName === branch.name) {
      return t(`sidebar:branchList.running.${running.kind}`, { branch: branch.name, seconds });
    }
    if (!branch.isCurrent) return null;
    if (props.currentBranch?.startsWith("detached@") || branch.name.startsWith("detached@"))
      return t("git:branches.detachedHead");
    if (branch.upstreamStatus === "none") return t("git:branches.noUpstream");
    if (branch.upstreamStatus === "missing") return t("git:branches.upstreamMissing");
    return branch.upstream
      ? t("git:branches.tracking", { upstream: branch.upstream })
      : t("git:branches.trackingRemote");
  };

  const entries = (branch: BranchInfo): MenuEntry[] => {
    const name = branch.name;
    const current = props.currentBranch ?? t("git:branches.current");
    const list: MenuEntry[] = [];
    const add = (label: string, action: () => void, enabled = true) =>
      list.push({ label, action, enabled: enabled && !remoteBusy });
    if (branch.upstreamStatus === "tracked") {
      add(t("sidebar:branchList.push", { branch: name }), () => handlers.pushBranch(branch));
      add(t(branch.isCurrent ? "sidebar:branchList.pull" : "sidebar:branchList.pullInactive", { branch: name }), () =>
        handlers.pullBranch(branch),
      );
    }
    if (branch.upstreamStatus === "none")
      add(t("sidebar:branchList.publish"), () => handlers.openUpstream("publish", branch));
    if (branch.upstreamStatus === "missing")
      add(t("sidebar:branchList.repairUpstream"), () => handlers.openUpstream("repair", branch));
    if (branch.upstreamStatus === "tracked")
      add(t("sidebar:branchList.changeUpstream"), () => handlers.openUpstream("change", branch));
    add(t("sidebar:branchList.rename", { branch: name }), () => handlers.openRename(name));
    if (!branch.isCurrent) {
      add(
        t("sidebar:branchList.mergeInto", { branch: name, target: current }),
        () => handlers.merge?.(name),
        !!handlers.merge,
      );
      add(
        t("sidebar:branchList.rebaseOnto", { branch: current, onto: name }),
        () => handlers.rebaseOnto?.(name),
        !!handlers.rebaseOnto,
      );
      add(t("sidebar:branchList.delete", { branch: name }), () => handlers.deleteBranch(name));
      add(t("sidebar:branchList.forceDelete", { branch: name }), () => handlers.forceDeleteBranch(name));
    }
    return list;
  };

  return (
    <>
      <button
        type="button"
        className="sidebar__action"
        title={t("sidebar:branchList.createBranch")}
        onClick={handlers.openCreateBranch}
      >
        {t("sidebar:branchList.create")}
      </button>
      <VirtualList
        className="sidebar__rows"
        items={local}
        itemKey={(branch) => branch.name}
        rowHeight={BRANCH_ROW_HEIGHT}
        renderItem={(branch) => {
          const line = statusLine(branch);
          return (
            <div
              className={`sidebar__row sidebar__branch${branch.isCurrent ? " sidebar__branch--current" : ""}`}
              tabIndex={0}
              data-branch={branch.name}
              onContextMenu={menu.onContextMenu(() => entries(branch))}
              onKeyDown={menu.onKeyDown(() => entries(branch))}
            >
              <span className="sidebar__icon" aria-hidden="true">
                ⎇
              </span>
              <span className="sidebar__branch-text">
                <span className="sidebar__name">{branch.name}</span>
                {line && <span className="sidebar__status">{line}</span>}
              </span>
              {branch.behind > 0 && <span className="sidebar__count">↓{branch.behind}</span>}
              {branch.ahead > 0 && <span className="sidebar__count">↑{branch.ahead}</span>}
              {!branch.isCurrent && (
                <button
                  type="button"
                  className="sidebar__switch"
                  title={t("sidebar:branchList.switchTo", { branch: branch.name })}
                  disabled={remoteBusy}
                  onClick={() => handlers.switchTo(branch.name)}
                >
                  {t("sidebar:branchList.switch")}
                </button>
              )}
            </div>
          );
        }}
      />
    </>
  );
}

function TagsTab(props: SidebarProps) {
  const { t } = useTranslation("sidebar");
  const { handlers } = props;
  const menu = useMenu(props.showMenu);
  const entries = (tag: string): MenuEntry[] =>
    [
      { label: t("sidebar.pushTag"), action: () => handlers.pushTag(tag) },
      { label: t("sidebar.deleteTagRemote"), action: () => handlers.deleteRemoteTag(tag) },
      { label: t("sidebar.tagCreateBranch"), action: () => handlers.createBranchFromTag(tag) },
      { label: t("sidebar.deleteTag", { tag }), action: () => handlers.deleteTag(tag) },
    ].map((entry) => ({ ...entry, enabled: !props.remoteBusy }));
  return (
    <>
      <button type="button" className="sidebar__action" onClick={handlers.openCreateTag}>
        + {t("createTag.title")}
      </button>
      {props.tags.length === 0 ? (
        <p className="sidebar__empty">{t("sidebar.noTags")}</p>
      ) : (
        <VirtualList
          className="sidebar__rows"
          items={props.tags}
          itemKey={(tag) => tag.name}
          rowHeight={ROW_HEIGHT}
          renderItem={(tag) => (
            <div
              className="sidebar__row sidebar__tag"
              tabIndex={0}
              onContextMenu={menu.onContextMenu(() => entries(tag.name))}
              onKeyDown={menu.onKeyDown(() => entries(tag.name))}
            >
              <span className="sidebar__name">{tag.name}</span>
              <span className="sidebar__hash">{tag.hash.slice(0, 7)}</span>
            </div>
          )}
        />
      )}
    </>
  );
}

type RemoteRow =
  | { kind: "header"; key: string; remote: RemoteInfo }
  | { kind: "branch"; key: string; name: string; prefix: string }
  | { kind: "empty"; key: string };

function RemotesTab(props: SidebarProps) {
  const { t } = useTranslation("sidebar");
  const { handlers } = props;
  const menu = useMenu(props.showMenu);
  const [collapsed, setCollapsed] = useState<ReadonlySet<string>>(new Set());
  const upstream = props.branches.find((branch) => branch.isCurrent && !branch.isRemote)?.upstream ?? null;
  const enabled = !props.remoteBusy;
  const remoteEntries = (remote: RemoteInfo): MenuEntry[] => [
    {
      label: t("remoteSection.fetch", { remote: remote.name }),
      action: () => handlers.fetchRemote(remote.name),
      enabled,
    },
    {
      label: t("remoteSection.prune", { remote: remote.name }),
      action: () => handlers.pruneRemote(remote.name),
      enabled,
    },
    { label: t("remoteSection.editRemote"), action: () => handlers.openEditRemote(remote), enabled },
    {
      label: t("remoteSection.remove", { remote: remote.name }),
      action: () => handlers.removeRemote(remote.name),
      enabled,
    },
  ];
  const branchEntries = (branch: string): MenuEntry[] => [
    { label: t("remoteSection.checkout", { branch }), action: () => handlers.checkoutRemoteBranch(branch), enabled },
    {
      label: t("remoteSection.merge", { branch }),
      action: () => handlers.merge?.(branch),
      enabled: enabled && !!handlers.merge,
    },
    { label: t("remoteSection.delete", { branch }), action: () => handlers.deleteRemoteBranch(branch), enabled },
  ];
  const remoteRows = useMemo(() => {
    const rows: RemoteRow[] = [];
    for (const remote of props.remotes) {
      rows.push({ kind: "header", key: `remote:${remote.name}`, remote });
      if (collapsed.has(remote.name)) continue;
      const prefix = `${remote.name}/`;
      const before = rows.length;
      for (const branch of props.branches) {
        if (branch.isRemote && branch.name.startsWith(prefix)) {
          rows.push({ kind: "branch", key: `branch:${branch.name}`, name: branch.name, prefix });
        }
      }
      if (rows.length === before) rows.push({ kind: "empty", key: `empty:${remote.name}` });
    }
    return rows;
  }, [props.remotes, props.branches, collapsed]);
  const toggle = (name: string) =>
    setCollapsed((current) => {
      const next = new Set(current);
      if (next.has(name)) next.delete(name);
      else next.add(name);
      return next;
    });
  return (
    <>
      <button type="button" className="sidebar__action" onClick={handlers.openAddRemote}>
        + {t("addRemote.title")}
      </button>
      {props.remotes.length === 0 && <p className="sidebar__empty">{t("sidebar.noRemotes")}</p>}
      <VirtualList
        className="sidebar__rows"
        items={remoteRows}
        itemKey={(row) => row.key}
        rowHeight={ROW_HEIGHT}
        renderItem={(row) => {
          if (row.kind === "header") {
            const open = !collapsed.has(row.remote.name);
            return (
              <button
                type="button"
                className="sidebar__row sidebar__remote-header"
                title={`${row.remote.name}\n${redactUrlPasswords(row.remote.url)}`}
                aria-expanded={open}
                onClick={() => toggle(row.remote.name)}
                onContextMenu={menu.onContextMenu(() => remoteEntries(row.remote))}
                onKeyDown={menu.onKeyDown(() => remoteEntries(row.remote))}
              >
                <span className={`sidebar__chevron${open ? "" : " sidebar__chevron--collapsed"}`} aria-hidden="true">
                  ▾
                </span>
                <span className="sidebar__name">{row.remote.name}</span>
                <span className="sidebar__url">{redactUrlPasswords(row.remote.url)}</span>
              </button>
            );
          }
          if (row.kind === "empty")
            return <p className="sidebar__row sidebar__empty">{t("remoteSection.noBranches")}</p>;
          return (
            <div
              className="sidebar__row sidebar__remote-branch"
              tabIndex={0}
              onContextMenu={menu.onContextMenu(() => branchEntries(row.name))}
              onKeyDown={menu.onKeyDown(() => branchEntries(row.name))}
            >
              <span className="sidebar__name">{row.name.slice(row.prefix.length)}</span>
              {row.name === upstream && <span className="sidebar__badge">{t("remoteSection.upstream")}</span>}
            </div>
          );
        }}
      />
    </>
  );
}

function StashesTab(props: SidebarProps) {
  const { t } = useTranslation("sidebar");
  const { t: tCommon } = useTranslation("common");
  const { handlers, stashBusy } = props;
  if (props.stashes.length === 0) return <p className="sidebar__empty">{t("sidebar.noStashes")}</p>;
  return (
    <ul className="sidebar__rows">
      {props.stashes.map((stash) => (
        <li key={stash.index} className="sidebar__stash">
          <span className="sidebar__name" title={stash.message}>
            {stash.message}
          </span>
          <span className="sidebar__stash-actions">
            <span className="sidebar__hash">{stash.shortHash}</span>
            <button
              type="button"
              title={t("sidebar.applyKeep")}
              disabled={stashBusy}
              onClick={() => handlers.applyStash(stash)}
            >
              {tCommon("actions.apply")}
            </button>
            <button
              type="button"
              title={t("sidebar.popRemove")}
              disabled={stashBusy}
              onClick={() => handlers.popStash(stash)}
            >
              Pop
            </button>
            <button
              type="button"
              className="sidebar__danger"
              title={t("sidebar.dropDelete")}
              disabled={stashBusy}
              onClick={() => handlers.dropStash(stash)}
            >
              {tCommon("actions.drop")}
            </button>
          </span>
        </li>
      ))}
    </ul>
  );
}
