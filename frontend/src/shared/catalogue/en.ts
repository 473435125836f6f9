/** The English text catalogue, one tree of strings per namespace. */
export const en = {
  about: {},
  ai: {},
  app: {},
  centre: {},
  clone: {},
  common: {},
  diffPanel: {},
  git: {},
  gitAdvice: {},
  identity: {},
  projectView: {},
  resultLog: {},
  settings: {},
  sidebar: {},
  titlebar: {},
  update: {},
};

export type Namespace = keyof typeof en;
