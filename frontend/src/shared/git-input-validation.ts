/**
 * Quick checks of Git names and addresses before a command runs; the back end checks again with
 * git itself. Each returns a key under "validation" in the "git" catalogue, or null when the text
 * is acceptable. An empty text is accepted: whether a value is required is the caller's rule.
 */

const whiteSpace = /\s/;
// U+0000 to U+001F and U+007F.
// eslint-disable-next-line no-control-regex -- finding control characters is the point
const controlCharacter = /[\u0000-\u001f\u007f]/;
const forbiddenRefCharacters = /[~^:?*[\\]/;

function breaksRefRules(name: string): boolean {
  return (
    /^[/.]/.test(name) ||
    name.includes("..") ||
    name.includes("@{") ||
    name.includes("//") ||
    /(\/|\.|\.lock)$/.test(name) ||
    forbiddenRefCharacters.test(name)
  );
}

export function validateBranchName(text: string): string | null {
  const name = text.trim();
  if (name === "") return null;
  if (name === "HEAD") return "validation.branchHead";
  if (name.startsWith("-") || whiteSpace.test(name) || breaksRefRules(name)) return "validation.branchInvalid";
  return null;
}

function validateRefLikeName(text: string, kind: "remote" | "tag"): string | null {
  const name = text.trim();
  if (name === "") return null;
  if (name.startsWith("-")) return `validation.${kind}StartsWithDash`;
  if (whiteSpace.test(name)) return `validation.${kind}Spaces`;
  if (controlCharacter.test(name) || breaksRefRules(name)) return `validation.${kind}Invalid`;
  return null;
}

export function validateRemoteName(text: string): string | null {
  return validateRefLikeName(text, "remote");
}

export function validateTagName(text: string): string | null {
  return validateRefLikeName(text, "tag");
}

export function validateRepoUrl(text: string): string | null {
  const url = text.trim();
  if (url === "") return null;
  if (url.startsWith("-")) return "validation.repoUrlStartsWithDash";
  if (controlCharacter.test(url)) return "validation.repoUrlInvalidCharacters";
  return null;
}
