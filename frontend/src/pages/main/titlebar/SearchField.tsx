import { useState, useSyncExternalStore, type RefObject } from "react";
import { useTranslation } from "react-i18next";
import { icons } from "./icons";
import type { SearchQuery } from "../model/search-query";

export function SearchField({
  store,
  setQuery,
  inputRef,
  disabled,
  isMac,
}: {
  store: SearchQuery;
  setQuery: (query: string) => void;
  inputRef: RefObject<HTMLInputElement | null>;
  disabled: boolean;
  isMac: boolean;
}) {
  const { t } = useTranslation("titlebar");
  const query = useSyncExternalStore(store.subscribe, store.get);
  const [focused, setFocused] = useState(false);
  const label = t("labels.searchCommitsShortcut", { shortcut: isMac ? "⌘F" : "Ctrl+F" });
  const classes = ["titlebar__search"];
  if (disabled) classes.push("titlebar__search--disabled");
  if (focused || query !== "") classes.push("titlebar__search--active");
  return (
    <div className={classes.join(" ")} title={label} onClick={() => inputRef.current?.focus()}>
      <span className="titlebar__icon" aria-hidden="true">
        {icons.search}
      </span>
      <input
        ref={inputRef}
        type="search"
        className="titlebar__search-input"
        placeholder={t("labels.searchCommits")}
        aria-label={label}
        disabled={disabled}
        value={query}
        data-allow-native-context-menu="true"
        onChange={(event) => setQuery(event.target.value)}
        onFocus={() => setFocused(true)}
        onBlur={() => setFocused(false)}
        onKeyDown={(event) => {
          if (event.key !== "Escape") return;
          setQuery("");
          event.currentTarget.blur();
        }}
      />
    </div>
  );
}
