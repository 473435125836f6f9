import type {
  OperationResult,
  SubmoduleActionRequest,
  SubmoduleApplyRequest,
  SubmoduleRemotePreview,
} from "../../../shared/backend/types";
import { errorText } from "../../../shared/error-text";
import { gitErrorLines } from "../../../shared/git-failure-lines";
import type { OperationRecord } from "../model/operation-lock";
import type { ActionFeedback } from "./feedback";
import { createStore } from "../../../shared/store";

export type SubmoduleAction =
  | "initialise"
  | "checkout"
  | "sync"
  | "fetch"
  | "pull"
  | "prepareRemote"
  | "applyRemote"
  | "open"
  | "stage"
  | "unstage";

export type SimpleSubmoduleAction = "initialise" | "checkout" | "sync" | "fetch" | "pull";

export interface SubmoduleFeedback {
  action: SubmoduleAction;
  startedAt: number;
  phase: "running" | "refreshing" | "success" | "error";
  message: string;
  error?: string;
}

export interface SubmoduleControllerState {
  states: ReadonlyMap<string, SubmoduleFeedback>;
  busy: boolean;
  recursive: boolean;
  preview: SubmoduleRemotePreview | null;
}

export interface SubmoduleCommands {
  initialise(request: SubmoduleActionRequest): Promise<OperationResult>;
  checkout(request: SubmoduleActionRequest): Promise<OperationResult>;
  sync(request: SubmoduleActionRequest): Promise<OperationResult>;
  fetch(request: SubmoduleActionRequest): Promise<OperationResult>;
  pull(request: SubmoduleActionRequest): Promise<OperationResult>;
  prepare(request: SubmoduleActionRequest): Promise<SubmoduleRemotePreview>;
  apply(request: SubmoduleApplyRequest): Promise<OperationResult>;
}

export interface SubmoduleDeps extends ActionFeedback {
  repoPath(): string | null;
  startLock(): OperationRecord | null;
  finishLock(record: OperationRecord): void;
  /** Reloads the status and hands its failure back. */
  refreshStatus(): Promise<unknown>;
  /** Opens a repository in the workspace, handing its failure back. */
  openRepository(path: string): Promise<unknown>;
  now(): number;
  setTimer(run: () => void, ms: number): void;
  commands: SubmoduleCommands;
}

const SUCCESS_CLEAR_MS = 4000;
const OUTCOME_KEYS = new Set([
  "alreadyAtRecordedCommit",
  "alreadyAtRemoteCommit",
  "noNewCommitsFetched",
  "urlAlreadySynchronised",
]);
const KNOWN_CODES = new Set([
  "SUBMODULE_UPDATE_FAILED",
  "SUBMODULE_DIRTY",
  "SUBMODULE_STALE_PREVIEW",
  "SUBMODULE_DETACHED",
  "SUBMODULE_NO_UPSTREAM",
  "SUBMODULE_UNINITIALISED",
  "SUBMODULE_REMOTE_UNAVAILABLE",
]);

const field = (value: unknown, name: string): string | null => {
  if (typeof value !== "object" || value === null) return null;
  const found = (value as Record<string, unknown>)[name];
  return typeof found === "string" && found !== "" ? found : null;
};

/** The submodule code of a failure: its `code`, else the first whole `SUBMODULE_` token of its text. */
export function submoduleCode(error: unknown): string | null {
  const code = field(error, "code");
  if (code) return code;
  return /SUBMODULE_[A-Z_]+/.exec(errorText(error))?.[0] ?? null;
}

const detailOf = (error: unknown) => field(error, "details") ?? field(error, "message") ?? errorText(error);

/**
 * The cause of a failed git run, from its text: a remote that did not answer, else git's first fatal
 * or error line without its label.
 */
function gitCause(text: string): string | null {
  const commandLine = text.split(/\r\n|\r|\n/).findIndex((line) => line.startsWith("Git command failed: "));
  if (commandLine < 0) return null;
  const output = text
    .split(/\r\n|\r|\n/)
    .slice(commandLine + 1)
    .join("\n");
  // A remote that went silent is said by the runner above git's own lines; it is the cause then.
  const silent = output.split("\n").find((candidate) => /^The remote ".*" did not answer\./.test(candidate));
  const line =
    silent ?? gitErrorLines(output).find((candidate) => /^(?:remote:\s*)?(?:fatal|error)(?::|\s)/i.test(candidate));
  if (line === undefined) return null;
  return line.replace(/^(?:remote:\s*)?(?:fatal|error):\s*/i, "").trim() || null;
}

/**
 * What the row and the log say after a failure: a failed command's code text (or the action's own
 * failure text), or the refresh text when only the refresh after a success failed.
 */
export function submoduleFailure(
  commandError: unknown,
  refreshError: unknown,
  actionName: string,
  t: ActionFeedback["t"],
): { message: string; detail: string } {
  const refreshText = t("projectView:submoduleFeedback.refreshFailed");
  if (commandError === undefined) return { message: refreshText, detail: detailOf(refreshError) };
  const code = submoduleCode(commandError);
  let detail = detailOf(commandError);
  // A failed git run is told by git's own cause (a remote that did not answer, a missing commit);
  // the codes this program gives its own refusals keep their texts.
  const cause = code === null || code === "SUBMODULE_UPDATE_FAILED" || !KNOWN_CODES.has(code) ? gitCause(detail) : null;
  const message =
    cause !== null
      ? t("projectView:submoduleFeedback.failedWithCause", { action: actionName, cause })
      : !code
        ? t("projectView:submoduleFeedback.failed", { action: actionName })
        : KNOWN_CODES.has(code)
          ? t(`projectView:submoduleFeedback.errors.${code}`)
          : t("projectView:submoduleFeedback.errors.failed");
  if (refreshError !== undefined) detail += `\n${refreshText}: ${errorText(refreshError)}`;
  return { message, detail };
}

/** The folder of a submodule: Git names submodule paths with "/", and so does this platform. */
export function submoduleFolder(repoPath: string, path: string): string {
  return `${repoPath.replace(/\/+$/, "")}/${path}`;
}

const INITIAL: SubmoduleControllerState = { states: new Map(), busy: false, recursive: true, preview: null };

/** Runs the operations on submodules, one at a time under the workspace's lock. */
export function createSubmoduleController(deps: SubmoduleDeps) {
  const { t } = deps;
  let disposed = false;
  let running = false;
  const store = createStore(INITIAL);
  const set = (change: Partial<SubmoduleControllerState>) => store.set({ ...store.get(), ...change });
  const setPaths = (
    paths: readonly string[],
    make: (current: SubmoduleFeedback | undefined) => SubmoduleFeedback | null,
  ) => {
    const states = new Map(store.get().states);
    for (const path of paths) {
      const next = make(states.get(path));
      if (next) states.set(path, next);
      else states.delete(path);
    }
    set({ states });
  };

  async function run<R>(
    paths: readonly string[],
    action: SubmoduleAction,
    start: (repoPath: string) => Promise<R>,
  ): Promise<R | undefined> {
    const repoPath = deps.repoPath();
    if (!repoPath || running) return undefined;
    const record = deps.startLock();
    if (!record) return undefined;
    running = true;
    const live = () => !disposed && deps.repoPath() === repoPath;
    try {
      set({ busy: true });
      const startedAt = deps.now();
      const runningText = t(`projectView:submoduleFeedback.running.${action}`);
      setPaths(paths, () => ({ action, startedAt, phase: "running", message: runningText }));

      let reply: R | undefined;
      let commandError: unknown;
      let failed = false;
      try {
        reply = await start(repoPath);
      } catch (error) {
        failed = true;
        commandError = error;
      }

      let refreshError: unknown;
      let refreshFailed = false;
      if (action !== "open" && live()) {
        const refreshing = t("projectView:submoduleFeedback.refreshing");
        setPaths(paths, (current) => ({
          ...(current ?? { action, startedAt }),
          phase: "refreshing",
          message: refreshing,
        }));
        try {
          await deps.refreshStatus();
        } catch (error) {
          refreshFailed = true;
          refreshError = error;
        }
      }
      if (!live()) return failed ? undefined : reply;

      if (failed || refreshFailed) {
        const actionName = t(`projectView:submoduleFeedback.actions.${action}`);
        const { message, detail } = submoduleFailure(
          failed ? (commandError ?? "") : undefined,
          refreshFailed ? (refreshError ?? "") : undefined,
          actionName,
          t,
        );
        setPaths(paths, () => ({ action, startedAt, phase: "error", message, error: detail }));
        deps.log("error", `${message}: ${detail}`, "git-cli");
        deps.showToast(message, "error");
      } else {
        const key = field(reply, "message") ?? action;
        const text = OUTCOME_KEYS.has(key)
          ? t(`projectView:submoduleFeedback.outcomes.${key}`)
          : t(`projectView:submoduleFeedback.success.${action}`);
        setPaths(paths, () => ({ action, startedAt, phase: "success", message: text }));
        deps.log("success", text, "git-cli");
        deps.showToast(text, "success");
        deps.setTimer(() => {
          if (disposed) return;
          setPaths(
            paths.filter((path) => {
              const current = store.get().states.get(path);
              return current?.phase === "success" && current.startedAt === startedAt;
            }),
            () => null,
          );
        }, SUCCESS_CLEAR_MS);
      }
      return failed ? undefined : reply;
    } finally {
      running = false;
      if (!disposed) set({ busy: false });
      deps.finishLock(record);
    }
  }

  const request = (path: string, recursive: boolean) => ({ repoPath: deps.repoPath() ?? "", path, recursive });

  return {
    get: store.get,
    subscribe: store.subscribe,
    dispose() {
      disposed = true;
      store.clear();
    },
    run,
    perform(path: string, action: SimpleSubmoduleAction) {
      // A pull moves one branch; it never recurses.
      const recursive = action === "pull" ? false : store.get().recursive;
      return run([path], action, (repoPath) => deps.commands[action]({ ...request(path, recursive), repoPath }));
    },
    async prepare(path: string) {
      const repoPath = deps.repoPath();
      const preview = await run([path], "prepareRemote", (repo) =>
        deps.commands.prepare({ ...request(path, store.get().recursive), repoPath: repo }),
      );
      if (preview && !disposed && deps.repoPath() === repoPath) set({ preview });
      return preview;
    },
    async apply(path: string, recursive: boolean) {
      const preview = store.get().preview;
      if (!preview || preview.path !== path) return undefined;
      const repoPath = deps.repoPath();
      const applied = await run([path], "applyRemote", (repo) =>
        deps.commands.apply({
          repoPath: repo,
          path,
          recursive,
          remote: preview.remote,
          branch: preview.branch,
          currentCommit: preview.currentCommit,
          indexCommit: preview.indexCommit,
          parentHeadCommit: preview.parentHeadCommit,
          targetCommit: preview.targetCommit,
          configurationToken: preview.configurationToken,
        }),
      );
      if (applied && !disposed && deps.repoPath() === repoPath) set({ preview: null });
      return applied;
    },
    open(path: string) {
      return run([path], "open", async (repoPath) => {
        await deps.openRepository(submoduleFolder(repoPath, path));
        return {};
      });
    },
    dismiss(path: string) {
      if (store.get().states.get(path)?.phase === "error") setPaths([path], () => null);
    },
    closePreview() {
      if (!store.get().busy) set({ preview: null });
    },
    setRecursive(recursive: boolean) {
      set({ recursive });
    },
  };
}

export type SubmoduleController = ReturnType<typeof createSubmoduleController>;
