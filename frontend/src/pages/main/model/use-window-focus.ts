import { useEffect, useState } from "react";
import { isCurrentWindowFocused } from "../../../shell";

/** Whether this window has the keyboard focus, from the page's focus events and the shell. */
export function useWindowFocus(): boolean {
  const [focused, setFocused] = useState(() => document.hasFocus());
  useEffect(() => {
    let live = true;
    const onFocus = () => setFocused(true);
    const onBlur = () => setFocused(false);
    window.addEventListener("focus", onFocus);
    window.addEventListener("blur", onBlur);
    isCurrentWindowFocused().then(
      (value) => {
        if (live && typeof value === "boolean") setFocused(value);
      },
      () => {},
    );
    return () => {
      live = false;
      window.removeEventListener("focus", onFocus);
      window.removeEventListener("blur", onBlur);
    };
  }, []);
  return focused;
}
