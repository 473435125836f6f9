import { validateBranchName, validateRemoteName, validateTagName } from "../../../shared/git-input-validation";

type Translate = (key: string) => string;

/** The message under a name field, or null: the format first, then a name already taken. */
function check(
  name: string,
  validate: (text: string) => string | null,
  taken: boolean,
  takenKey: string,
  t: Translate,
) {
  if (name.trim() === "") return null;
  const invalid = validate(name);
  if (invalid) return t(`git:${invalid}`);
  return taken ? t(`sidebar:validation.${takenKey}`) : null;
}

export const branchNameMessage = (name: string, existing: readonly string[], t: Translate) =>
  check(name, validateBranchName, existing.includes(name.trim()), "branchExists", t);

export const remoteNameMessage = (name: string, existing: readonly string[], t: Translate) =>
  check(name, validateRemoteName, existing.includes(name.trim()), "remoteExists", t);

export const tagNameMessage = (name: string, existing: readonly string[], t: Translate) =>
  check(name, validateTagName, existing.includes(name.trim()), "tagExists", t);
