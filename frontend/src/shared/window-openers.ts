import { invoke } from "../shell";

interface SubWindow {
  label: string;
  path: string;
  title: string;
  width: number;
  height: number;
  resizable: boolean;
  showImmediately: boolean;
}

function openSubWindow(window: SubWindow): Promise<void> {
  return invoke("open_sub_window", { ...window });
}

export const openSettingsWindow = () =>
  openSubWindow({
    label: "settings",
    path: "settings.html",
    title: "Settings",
    width: 650,
    height: 640,
    resizable: false,
    showImmediately: false,
  });

export const openAboutWindow = () =>
  openSubWindow({
    label: "about",
    path: "about.html",
    title: "About Pelmor",
    width: 380,
    height: 420,
    resizable: false,
    showImmediately: false,
  });

export const openAttributionsWindow = () =>
  openSubWindow({
    label: "attributions",
    path: "ATTRIBUTIONS.html",
    title: "Third-Party Attributions",
    width: 900,
    height: 700,
    resizable: true,
    showImmediately: true,
  });

export const openResultLogWindow = () =>
  openSubWindow({
    label: "result-log",
    path: "result-log.html",
    title: "Result Log",
    width: 760,
    height: 460,
    resizable: true,
    showImmediately: false,
  });

/** The clone window's options as the back end reads them. */
export interface CloneWindowOptions {
  operationMode: "clone" | "copy";
  options: Record<string, unknown>;
}

export function openCloneWindow(options: CloneWindowOptions = { operationMode: "clone", options: {} }): Promise<void> {
  return invoke("open_clone_window", { options });
}

export function openRepoInNewWindow(path: string): Promise<void> {
  return invoke("open_repo_in_new_window", { path });
}
