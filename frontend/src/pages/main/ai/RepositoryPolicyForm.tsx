import { useTranslation } from "react-i18next";
import type { AiRepositoryPolicy } from "../../../shared/backend/ai-types";
import { exclusionsOf, historyChoice, historyValue, toggleConventional, type HistoryChoice } from "./policy-form";

const historyKeys: Record<HistoryChoice, string> = {
  default: "writing.historyDefault",
  include: "writing.historyInclude",
  exclude: "writing.historyExclude",
};

/**
 * The repository's AI policy as a form. The exclusions keep the text as typed (a new, still empty
 * line must survive the keystroke) and the policy receives the patterns derived from it.
 */
export function RepositoryPolicyForm({
  policy,
  exclusions,
  environmentFields,
  saved,
  onChange,
  onSave,
}: {
  policy: AiRepositoryPolicy;
  exclusions: string;
  environmentFields: readonly string[];
  saved: boolean;
  onChange: (policy: AiRepositoryPolicy, exclusions: string) => void;
  onSave: () => void;
}) {
  const { t } = useTranslation("ai");
  const managed = (field: string) => environmentFields.includes(field);
  const change = (next: Partial<AiRepositoryPolicy>) => onChange({ ...policy, ...next }, exclusions);
  return (
    <details className="ai-policy">
      <summary>{t("writing.repositoryPolicy")}</summary>
      <div className="ai-dialog__grid">
        <label className="ai-dialog__field">
          {t("writing.includeHistory")}
          <select
            value={historyChoice(policy.includeCommitHistory)}
            disabled={managed("includeCommitHistory")}
            onChange={(event) => change({ includeCommitHistory: historyValue(event.target.value as HistoryChoice) })}
          >
            {(Object.keys(historyKeys) as HistoryChoice[]).map((choice) => (
              <option key={choice} value={choice}>
                {t(historyKeys[choice])}
              </option>
            ))}
          </select>
        </label>
        <label className="ai-dialog__field">
          {t("writing.defaultLanguage")}
          <input value={policy.defaultLanguage} onChange={(event) => change({ defaultLanguage: event.target.value })} />
        </label>
        <div className="ai-dialog__field ai-dialog__field--wide">
          <button
            type="button"
            className="ai-button"
            aria-pressed={policy.conventionalCommits}
            onClick={() => onChange(toggleConventional(policy), exclusions)}
          >
            {t("writing.conventionalCommits")}
          </button>
        </div>
        <label className="ai-dialog__field ai-dialog__field--wide">
          {t("writing.repositoryExclusions")}
          <textarea
            rows={3}
            value={exclusions}
            onChange={(event) =>
              onChange({ ...policy, exclusions: exclusionsOf(event.target.value) }, event.target.value)
            }
          />
        </label>
        <label className="ai-dialog__field">
          {t("writing.commitPromptFile")}
          <input
            value={policy.commitPromptFile}
            placeholder={t("writing.promptFilePlaceholder")}
            readOnly={managed("commitMessagePrompt")}
            onChange={(event) => change({ commitPromptFile: event.target.value })}
          />
        </label>
        <label className="ai-dialog__field">
          {t("writing.conflictPromptFile")}
          <input
            value={policy.conflictPromptFile}
            placeholder={t("writing.promptFilePlaceholder")}
            readOnly={managed("conflictResolutionPrompt")}
            onChange={(event) => change({ conflictPromptFile: event.target.value })}
          />
        </label>
      </div>
      <div className="ai-policy__save">
        <button type="button" className="ai-button" onClick={onSave}>
          {t("actions.savePolicy")}
        </button>
        {saved && <span role="status">{t("writing.policySaved")}</span>}
      </div>
    </details>
  );
}
