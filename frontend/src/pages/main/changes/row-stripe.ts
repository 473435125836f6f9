/** The striping class of the file row with this index under the `rowStriping` setting. */
export function stripeClass(setting: string, fileIndex: number): string {
  if (fileIndex % 2 === 0) return "";
  if (setting === "Subtle") return " file-row--striped-subtle";
  return setting === "Strong" ? " file-row--striped-strong" : "";
}
