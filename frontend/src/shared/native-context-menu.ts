/**
 * Keeps the webview's own context menu away from the page, except inside elements marked with
 * data-allow-native-context-menu="true" (the text fields whose editing menu is wanted).
 */
export function suppressNativeContextMenu(target: Document = document): () => void {
  const onContextMenu = (event: Event) => {
    const element = event.target instanceof Element ? event.target : null;
    if (element?.closest('[data-allow-native-context-menu="true"]')) return;
    event.preventDefault();
  };
  target.addEventListener("contextmenu", onContextMenu);
  return () => target.removeEventListener("contextmenu", onContextMenu);
}
