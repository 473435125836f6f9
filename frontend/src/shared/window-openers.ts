import { openSubWindow } from "./backend/windows";

export { openCloneWindow, openRepoInNewWindow } from "./backend/windows";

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
