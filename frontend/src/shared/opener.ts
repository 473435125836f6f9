import { invoke } from "../shell";

/** Opens a folder with the desktop's default handler. */
export const openFolder = (path: string) => invoke<void>("plugin:opener|open_path", { path, with: null });
