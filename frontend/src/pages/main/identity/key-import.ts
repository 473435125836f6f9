/**
 * The failure codes of an SSH public-key import, in the order they are looked for, each with its
 * key under the catalogue's `keyImport.errors`. Only these texts are shown: the failure's own text
 * is never put on screen, so that nothing read from the chosen file can appear there.
 */
export const SSH_KEY_IMPORT_CODES = [
  ["PELMOR_ERROR_SSH_KEY_PRIVATE", "PRIVATE"],
  ["PELMOR_ERROR_SSH_KEY_INVALID", "INVALID"],
  ["PELMOR_ERROR_SSH_KEY_MULTIPLE", "MULTIPLE"],
  ["PELMOR_ERROR_SSH_KEY_TOO_LARGE", "TOO_LARGE"],
  ["PELMOR_ERROR_SSH_KEY_READ_FAILED", "READ_FAILED"],
] as const;

/** The catalogue key (under `identity:`) of the text for an import failure. */
export function keyImportFailureKey(failure: string): string {
  const found = SSH_KEY_IMPORT_CODES.find(([code]) => failure.includes(code));
  return found ? `keyImport.errors.${found[1]}` : "keyImport.failed";
}

export const GPG_UNAVAILABLE = "PELMOR_ERROR_GPG_UNAVAILABLE";
export const GPG_LIST_TIMEOUT = "PELMOR_ERROR_GPG_LIST_TIMEOUT";

/** The catalogue key (under `identity:`) of the text for a failed key listing. */
export function gpgListingFailureKey(failure: string): string {
  if (failure.includes(GPG_UNAVAILABLE)) return "keyChooser.unavailable";
  if (failure.includes(GPG_LIST_TIMEOUT)) return "keyChooser.timeout";
  return "keyChooser.failed";
}
