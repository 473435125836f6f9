import { useEffect, useMemo, useRef, useSyncExternalStore } from "react";
import { useTranslation } from "react-i18next";
import {
  submoduleApplyUpdate,
  submoduleFetch,
  submoduleInit,
  submodulePrepareUpdate,
  submodulePull,
  submoduleSync,
  submoduleUpdate,
} from "../../../shared/backend/submodules";
import type { ShowToast } from "../root/use-toast";
import type { WorkspaceController } from "../model/use-workspace";
import type { SubmoduleStagingRoute } from "./staging";
import { createSubmoduleController } from "./submodule-controller";

/** The submodule controller of a workspace, and its state for the view. */
export function useSubmodules(
  controller: WorkspaceController,
  showToast: ShowToast,
  openRepository: (path: string) => Promise<unknown>,
) {
  const { t } = useTranslation();
  const live = useRef({ controller, showToast, t, openRepository });
  live.current = { controller, showToast, t, openRepository };

  const submodules = useMemo(() => {
    const now = () => live.current.controller;
    return createSubmoduleController({
      t: (key, options) => live.current.t(key, options),
      showToast: (message, type) => live.current.showToast(message, type),
      log: (level, message, backend, details) => now().appendLog(level, message, backend, details),
      repoPath: () => now().repoPath,
      startLock: () => now().startOperation("submodule"),
      finishLock: (record) => now().finishOperation(record),
      refreshStatus: () => now().refreshStatus({ rethrow: true }),
      openRepository: (path) => live.current.openRepository(path),
      now: Date.now,
      setTimer: (run, ms) => void window.setTimeout(run, ms),
      commands: {
        initialise: submoduleInit,
        checkout: submoduleUpdate,
        sync: submoduleSync,
        fetch: submoduleFetch,
        pull: submodulePull,
        prepare: submodulePrepareUpdate,
        apply: submoduleApplyUpdate,
      },
    });
  }, []);
  useEffect(() => () => submodules.dispose(), [submodules]);
  const state = useSyncExternalStore(submodules.subscribe, submodules.get);

  // Staging a submodule's reference reports through its row.
  const routeSubmodule: SubmoduleStagingRoute = useMemo(
    () => async (action, paths, run) => {
      await submodules.run(paths, action, () => run());
    },
    [submodules],
  );
  return { submodules, state, routeSubmodule };
}
