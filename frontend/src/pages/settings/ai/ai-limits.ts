// The request limits as typed: digits only while typing, clamped when the field is left and again
// before Save sends them.

export const CONTEXT_LIMIT = { min: 8, max: 1024, step: 8, warnAbove: 256 } as const;
export const OUTPUT_LIMIT = { min: 1, max: 65536, step: 1 } as const;

export const LIMIT_DEFAULTS = {
  commitContextKib: 24,
  conflictContextKib: 48,
  commitMaxTokens: 512,
  conflictMaxTokens: 4096,
} as const;

export type LimitField = keyof typeof LIMIT_DEFAULTS;

export const LIMIT_RANGES: Record<LimitField, { min: number; max: number }> = {
  commitContextKib: CONTEXT_LIMIT,
  conflictContextKib: CONTEXT_LIMIT,
  commitMaxTokens: OUTPUT_LIMIT,
  conflictMaxTokens: OUTPUT_LIMIT,
};

export type LimitTexts = Record<LimitField, string>;

/** What a keystroke leaves in a limit field. */
export const onlyDigits = (text: string) => text.replace(/\D/g, "");

/** The limit a field holds: its number clamped to the range, or the default when it holds none. */
export function clampedLimit(field: LimitField, text: string): number {
  const digits = onlyDigits(text);
  if (digits === "") return LIMIT_DEFAULTS[field];
  const { min, max } = LIMIT_RANGES[field];
  return Math.min(max, Math.max(min, Number(digits)));
}

export const exceedsContextWarning = (text: string) => Number(onlyDigits(text) || 0) > CONTEXT_LIMIT.warnAbove;

/** The exclusions as sent: one pattern per line, trimmed, without empty lines. */
export const exclusionLines = (text: string) =>
  text
    .split(/\r?\n/)
    .map((line) => line.trim())
    .filter((line) => line !== "");
