// A failed clone, fetch, pull or push writes its progress to standard error before its error:
// hundreds of lines of counting and receiving ahead of the one line that says what went wrong.
// What the window shows in a toast or a status line is that line (or those lines); the result log
// keeps the whole text.

const errorLine = /^(?:remote:\s*)?(?:fatal|error)(?::|\s)/i;
const progressLine =
  /\d+% \(\d+\/\d+\)|^(?:remote:\s*)?(?:Cloning into|Enumerating objects|Counting objects|Compressing objects|Receiving objects|Resolving deltas|Writing objects|Unpacking objects|Total \d+|Updating files|Filtering content|Checking (?:out files|connectivity))/;
const lastLines = 5;

/** Of git's standard error: its fatal and error lines, else its last few lines that are not progress. */
export function gitErrorLines(output: string): string[] {
  const lines = output
    .split(/\r\n|\r|\n/)
    .map((line) => line.trimEnd())
    .filter((line) => line.trim() !== "");
  const errors = lines.filter((line) => errorLine.test(line.trimStart()));
  if (errors.length > 0) return errors;
  return lines.filter((line) => !progressLine.test(line)).slice(-lastLines);
}

/**
 * A failure's text as a toast shows it: the back end's summary of a failed git run (the lines before
 * "Git command failed: ") followed by git's error lines; any other text with git's output in it,
 * its error lines. A text without such output is given back as it is.
 */
export function gitFailureText(text: string): string {
  const lines = text.split(/\r\n|\r|\n/);
  const commandLine = lines.findIndex((line) => line.startsWith("Git command failed: "));
  const summary = commandLine < 0 ? [] : lines.slice(0, commandLine);
  const output = commandLine < 0 ? lines : lines.slice(commandLine + 1);
  const errors = gitErrorLines(output.join("\n"));
  if (errors.length === 0) return text;
  if (commandLine < 0 && !output.some((line) => errorLine.test(line.trimStart()) || progressLine.test(line))) {
    return text;
  }
  return [...summary, ...errors].join("\n");
}
