import type { OperationResult, RepoStatus, SubmoduleStatus } from "../../../shared/backend/types";
import { errorText } from "../../../shared/error-text";
import type { OperationKind, OperationRecord } from "../model/operation-lock";
import { fileName, type ActionFeedback } from "./feedback";

export interface StagingCommands {
  stageFiles(repoPath: string, files: string[]): Promise<OperationResult>;
  unstageFile(repoPath: string, filePath: string): Promise<OperationResult>;
  unstageFiles(repoPath: string, files: string[]): Promise<OperationResult>;
  stageAll(repoPath: string): Promise<OperationResult>;
  unstageAll(repoPath: string): Promise<OperationResult>;
}

/** Hands a request that touches submodules to the submodule controller, which runs `run` itself. */
export type SubmoduleStagingRoute = (
  action: "stage" | "unstage",
  submodulePaths: string[],
  run: () => Promise<OperationResult>,
) => Promise<void>;

export interface StagingDeps extends ActionFeedback {
  repoPath: string | null;
  status: RepoStatus | null;
  commands: StagingCommands;
  guardBlocks(): boolean;
  withOperation<T>(
    kind: OperationKind,
    count: number,
    body: (record: OperationRecord) => Promise<T>,
  ): Promise<T | undefined>;
  /** Settles with the status read afterwards, when the caller has one. */
  refreshStatus(): Promise<RepoStatus | null | void>;
  routeSubmodule?: SubmoduleStagingRoute;
}

const backendOf = (result: OperationResult) => result.backendUsed || "unknown";

async function underLock(
  deps: StagingDeps,
  kind: OperationKind,
  count: number,
  run: (repoPath: string) => Promise<OperationResult>,
  succeeded: (result: OperationResult, refreshed: RepoStatus | null) => void,
  failedKey: string,
) {
  const { repoPath } = deps;
  if (!repoPath || deps.guardBlocks()) return;
  await deps.withOperation(kind, count, async () => {
    let report: (refreshed: RepoStatus | null) => void;
    try {
      const result = await run(repoPath);
      report = (refreshed) => succeeded(result, refreshed);
    } catch (failure) {
      const message = errorText(failure);
      report = () => {
        deps.showToast(message, "error");
        deps.log("error", deps.t(failedKey, { message }), "unknown");
      };
    }
    // The toast says the operation is done, so the list shows its outcome first.
    const refreshed = await deps.refreshStatus().catch(() => null);
    report(refreshed ?? null);
  });
}

function submodulesAmong(status: RepoStatus | null, paths: readonly string[]): string[] {
  const submodules = new Set((status?.submodules ?? []).map((submodule) => submodule.path));
  return paths.filter((path) => submodules.has(path));
}

export async function stagePaths(deps: StagingDeps, paths: string[]) {
  if (paths.length === 0 || !deps.repoPath) return;
  const repoPath = deps.repoPath;
  const submodules = submodulesAmong(deps.status, paths);
  if (submodules.length > 0 && deps.routeSubmodule) {
    await deps.routeSubmodule("stage", submodules, () => deps.commands.stageFiles(repoPath, paths));
    return;
  }
  await underLock(
    deps,
    "stage",
    paths.length,
    (path) => deps.commands.stageFiles(path, paths),
    (result, refreshed) => {
      // git takes whatever is staged as the resolution; markers left in a file are said, not hidden.
      const marked = (refreshed?.markedFiles ?? []).filter((file) => paths.includes(file.path));
      if (marked.length > 0) {
        const markers = marked.reduce((sum, file) => sum + file.markers, 0);
        const message = deps.t("projectView:toast.stagedWithMarkers", {
          count: markers,
          file: marked.map((file) => fileName(file.path)).join(", "),
        });
        deps.showToast(message, "error");
        deps.log("info", message, backendOf(result));
        return;
      }
      deps.showToast(
        deps.t("projectView:toast.stagedFiles", { count: paths.length, file: fileName(paths[0]) }),
        "success",
      );
      deps.log(
        "success",
        deps.t("projectView:log.stagedFiles", { count: paths.length, path: paths[0] }),
        backendOf(result),
      );
    },
    "projectView:log.stageFailed",
  );
}

export async function unstagePaths(deps: StagingDeps, paths: string[]) {
  if (paths.length === 0 || !deps.repoPath) return;
  const repoPath = deps.repoPath;
  const run = (path: string) =>
    paths.length === 1 ? deps.commands.unstageFile(path, paths[0]) : deps.commands.unstageFiles(path, paths);
  const submodules = submodulesAmong(deps.status, paths);
  if (submodules.length > 0 && deps.routeSubmodule) {
    await deps.routeSubmodule("unstage", submodules, () => run(repoPath));
    return;
  }
  await underLock(
    deps,
    "unstage",
    paths.length,
    run,
    (result) => {
      deps.showToast(
        deps.t("projectView:toast.unstagedFiles", { count: paths.length, file: fileName(paths[0]) }),
        "info",
      );
      deps.log(
        "info",
        deps.t("projectView:log.unstagedFiles", { count: paths.length, path: paths[0] }),
        backendOf(result),
      );
    },
    "projectView:log.unstageFailed",
  );
}

const everything = {
  stage: {
    kind: "stageAll",
    gitlink: (submodule: SubmoduleStatus) => submodule.unstagedGitlink,
    run: (commands: StagingCommands, repoPath: string) => commands.stageAll(repoPath),
    level: "success",
    text: "projectView:toast.stagedAll",
    failed: "projectView:log.stageAllFailed",
  },
  unstage: {
    kind: "unstageAll",
    gitlink: (submodule: SubmoduleStatus) => submodule.stagedGitlink,
    run: (commands: StagingCommands, repoPath: string) => commands.unstageAll(repoPath),
    level: "info",
    text: "projectView:toast.unstagedAll",
    failed: "projectView:log.unstageAllFailed",
  },
} as const;

/** Stage all or unstage all; with a submodule's gitlink among the changes, through the submodule controller. */
async function changeEverything(deps: StagingDeps, action: keyof typeof everything) {
  const repoPath = deps.repoPath;
  if (!repoPath) return;
  const plan = everything[action];
  const gitlinks = (deps.status?.submodules ?? []).filter(plan.gitlink).map((submodule) => submodule.path);
  if (gitlinks.length > 0 && deps.routeSubmodule) {
    await deps.routeSubmodule(action, gitlinks, () => plan.run(deps.commands, repoPath));
    return;
  }
  await underLock(
    deps,
    plan.kind,
    0,
    (path) => plan.run(deps.commands, path),
    (result) => {
      // The toast and the log entry say the same.
      deps.showToast(deps.t(plan.text), plan.level);
      deps.log(plan.level, deps.t(plan.text), backendOf(result));
    },
    plan.failed,
  );
}

export const stageEverything = (deps: StagingDeps) => changeEverything(deps, "stage");
export const unstageEverything = (deps: StagingDeps) => changeEverything(deps, "unstage");
