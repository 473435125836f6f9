import {
  showMessageDialog,
  showOpenDialog,
  showSaveDialog,
  type FileDialogOptions,
  type MessageButtons,
  type MessageKind,
} from "./backend/desktop";

/** The chosen path(s), or null when the dialog was dismissed. */
export function openDialog(options: FileDialogOptions = {}): Promise<string | string[] | null> {
  return showOpenDialog(options);
}

export function saveDialog(options: Omit<FileDialogOptions, "directory" | "multiple"> = {}): Promise<string | null> {
  return showSaveDialog(options);
}

export interface MessageOptions {
  title?: string;
  kind?: MessageKind;
  okLabel?: string;
}

/** Shows a message; resolves to the label of the pressed button. */
export function message(text: string, options: string | MessageOptions = {}): Promise<string | null> {
  const { title, kind, okLabel } = typeof options === "string" ? { title: options } : options;
  const buttons: MessageButtons = okLabel ? { OkCustom: okLabel } : "Ok";
  return showMessageDialog({ message: text, title: title ?? null, kind: kind ?? "info", buttons });
}

export interface ConfirmOptions extends MessageOptions {
  cancelLabel?: string;
}

/**
 * Asks a yes-or-no question. True only when the OK button itself was pressed: a dialog dismissed
 * with Escape or by closing it counts as a refusal, whatever the dialog reports for it.
 */
export async function confirm(text: string, options: string | ConfirmOptions = {}): Promise<boolean> {
  const { title, kind, okLabel, cancelLabel } = typeof options === "string" ? { title: options } : options;
  const custom = okLabel !== undefined || cancelLabel !== undefined;
  const ok = custom ? (okLabel ?? "Yes") : "Yes";
  const cancel = custom ? (cancelLabel ?? "No") : "No";
  const buttons: MessageButtons = custom ? { OkCancelCustom: [ok, cancel] } : "YesNo";
  const pressed = await showMessageDialog({ message: text, title: title ?? null, kind: kind ?? "info", buttons });
  return pressed === ok;
}
