const units = ["bytes", "KB", "MB", "GB", "TB"] as const;

/** A size for people: whole bytes below a kilobyte, else one decimal of the largest unit of 1024 that fits. */
export function formatByteSize(bytes: number): string {
  if (bytes < 1024) return `${bytes} ${bytes === 1 ? "byte" : "bytes"}`;
  let value = bytes;
  let unit = 0;
  while (value >= 1024 && unit < units.length - 1) {
    value /= 1024;
    unit += 1;
  }
  return `${value.toFixed(1)} ${units[unit]}`;
}
