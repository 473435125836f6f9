/** A rejected command as text: a string unchanged, an error object's message, else its text form. */
export function errorText(reason: unknown): string {
  if (typeof reason === "string") return reason;
  if (reason instanceof Error) return reason.message;
  if (typeof reason === "object" && reason !== null && typeof (reason as { message?: unknown }).message === "string") {
    return (reason as { message: string }).message;
  }
  try {
    return typeof reason === "object" && reason !== null ? JSON.stringify(reason) : String(reason);
  } catch {
    return String(reason);
  }
}
