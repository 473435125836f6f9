import { errorText } from "./error-text";

/**
 * The failure codes of the allowed-signers commands, in the order they are looked for: a text that
 * carries several is shown by the first of this list that it contains.
 */
export const ALLOWED_SIGNERS_ERROR_CODES = [
  "PELMOR_ERROR_SSH_ALLOWED_SIGNERS_HOME_UNAVAILABLE",
  "PELMOR_ERROR_SSH_ALLOWED_SIGNERS_MISSING_EMAIL",
  "PELMOR_ERROR_SSH_ALLOWED_SIGNERS_NO_TARGET",
  "PELMOR_ERROR_SSH_ALLOWED_SIGNERS_SIGNING_KEY_MISSING",
  "PELMOR_ERROR_SSH_ALLOWED_SIGNERS_SIGNING_KEY_UNRESOLVED",
] as const;

export type AllowedSignersErrorCode = (typeof ALLOWED_SIGNERS_ERROR_CODES)[number];

/** The first known code that the text contains, or null. */
export function allowedSignersErrorCode(text: string): AllowedSignersErrorCode | null {
  return ALLOWED_SIGNERS_ERROR_CODES.find((code) => text.includes(code)) ?? null;
}

/**
 * What to show for a failure of an allowed-signers command: the caller's text for a known code
 * (each view keeps the texts in its own catalogue namespace), else the failure's own text.
 */
export function allowedSignersFailureText(failure: unknown, textOf: (code: AllowedSignersErrorCode) => string): string {
  const text = errorText(failure);
  const code = allowedSignersErrorCode(text);
  return code === null ? text : textOf(code);
}
