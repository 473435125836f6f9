// The desktop's own commands: file and message dialogs, opening folders and addresses, native
// menus. Their names are not function names ("plugin:dialog|open"), so this module stays out of
// the index, whose wrappers are each named for their command.
import { Channel, invoke } from "../../shell";

export type MessageKind = "info" | "warning" | "error";
export type MessageButtons =
  | "Ok"
  | "OkCancel"
  | "YesNo"
  | { OkCustom: string }
  | { OkCancelCustom: [string, string] }
  | { YesNoCancelCustom: [string, string, string] };

export interface FileDialogOptions {
  directory?: boolean;
  multiple?: boolean;
  title?: string;
  defaultPath?: string;
  filters?: { name: string; extensions: string[] }[];
}

export interface MessageRequest {
  message: string;
  title: string | null;
  kind: MessageKind;
  buttons: MessageButtons;
}

/** The chosen path(s), or null when the dialog was dismissed. */
export const showOpenDialog = (options: FileDialogOptions) =>
  invoke<string | string[] | null>("plugin:dialog|open", { options: Object.freeze({ ...options }) });

export const showSaveDialog = (options: Omit<FileDialogOptions, "directory" | "multiple">) =>
  invoke<string | null>("plugin:dialog|save", { options: Object.freeze({ ...options }) });

/** Resolves to the label of the pressed button, or null when the dialog was dismissed. */
export const showMessageDialog = (request: MessageRequest) =>
  invoke<string | null>("plugin:dialog|message", { ...request });

/** Opens a folder with the desktop's default handler. */
export const openFolder = (path: string) => invoke<void>("plugin:opener|open_path", { path, with: null });

/** Opens an address in the default browser; the back end opens only the addresses it allows. */
export const openUrl = (url: string) => invoke<void>("plugin:opener|open_url", { url });

/** Opens one of the program's own web links. */
export const openShellLink = (path: string) => invoke<void>("plugin:shell|open", { path, with: null });

export type NativeMenuPart =
  | { kind: "PredefinedMenuItem"; options: { item: "Separator" } }
  | { kind: "MenuItem"; options: { id: string; text: string; enabled: boolean; handler: Channel<string> } }
  | { kind: "Menu"; options: { items: number[] } };

/** Creates a native menu or menu item; resolves to its resource id. */
export const newNativeMenuPart = (part: NativeMenuPart) => invoke<number>("plugin:menu|new", { ...part });

/** Shows a native menu at a point in logical pixels; resolves once it has closed. */
export const popupNativeMenu = (rid: number, at: { x: number; y: number }) =>
  invoke<void>("plugin:menu|popup", { rid, at });

/** Releases a native resource (a menu or an item). */
export const closeNativeResource = (rid: number) => invoke<void>("plugin:resources|close", { rid });
