import { invoke } from "../shell";

/** Opens a folder with the desktop's default handler. */
export const openFolder = (path: string) => invoke<void>("plugin:opener|open_path", { path, with: null });

/** Opens an address in the default browser; the back end opens only the addresses it allows. */
export const openUrl = (url: string) => invoke<void>("plugin:opener|open_url", { url });
