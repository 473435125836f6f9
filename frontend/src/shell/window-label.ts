/** The label of this page's window, as the back end set it before any page script ran. */
export function currentWindowLabel(): string {
  const metadata = window.__PELMOR_WINDOW__;
  if (!metadata) throw new Error("the window metadata was not injected by the back end");
  return metadata.label;
}
