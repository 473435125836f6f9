// Names and folders of the clone window's fields. The paths may come from any platform, so "/" and
// "\" both count as separators and nothing here touches the file system.

/** The repository's name in a URL, SSH path or folder: its last part without ".git", or "". */
export function repoName(urlOrPath: string): string {
  let text = urlOrPath.trim();
  if (text.endsWith(".git")) text = text.slice(0, -4);
  // "git@host:team/project" names its path after the first colon.
  const parts = text
    .replace(":", "/")
    .split("/")
    .filter((part) => part !== "");
  return parts[parts.length - 1] ?? "";
}

/** The folder that holds `path`, or `path` itself when it has no separator after its first character. */
export function parentFolder(path: string): string {
  const last = Math.max(path.lastIndexOf("/"), path.lastIndexOf("\\"));
  return last > 0 ? path.slice(0, last) : path;
}

/** `base` with the repository name of `urlOrPath` appended in the separator style of `base`. */
export function joinDestination(base: string, urlOrPath: string): string {
  const name = repoName(urlOrPath);
  if (base === "") return name;
  if (name === "") return base;
  const separator = base.includes("\\") ? "\\" : "/";
  return `${base}${separator}${name}`;
}
