import { about } from "./en/about";
import { ai } from "./en/ai";
import { app } from "./en/app";
import { centre } from "./en/centre";
import { clone } from "./en/clone";
import { common } from "./en/common";
import { diffPanel } from "./en/diff-panel";
import { git } from "./en/git";
import { gitAdvice } from "./en/git-advice";
import { identity } from "./en/identity";
import { projectView } from "./en/project-view";
import { resultLog } from "./en/result-log";
import { settings } from "./en/settings";
import { sidebar } from "./en/sidebar";
import { titlebar } from "./en/titlebar";
import { update } from "./en/update";

/** The English text catalogue, one tree of strings per namespace, each kept in a file of its own. */
export const en = {
  about,
  ai,
  app,
  centre,
  clone,
  common,
  diffPanel,
  git,
  gitAdvice,
  identity,
  projectView,
  resultLog,
  settings,
  sidebar,
  titlebar,
  update,
};

export type Namespace = keyof typeof en;
