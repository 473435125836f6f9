// The local 30-day usage history and the two actions on it.
import type { TFunction } from "i18next";
import { ManageUsageButton, usageDestination } from "../../../shared/ai";
import { Button, Info, Section } from "../controls";
import { newestFirst, usageLines } from "./usage-history";
import type { AiTab } from "./use-ai-tab";

export function AiUsageHistory({ ai, t }: { ai: AiTab; t: TFunction<"settings"> }) {
  const { usage, view } = ai.state;
  return (
    <Section title={t("labels.aiGroupUsage")}>
      {usage.length === 0 ? (
        <Info>{t("notes.aiUsageEmpty")}</Info>
      ) : (
        <ol className="settings-window__usage-list">
          {newestFirst(usage).map((record, index) => (
            <li key={index} className="settings-window__usage-record">
              <strong>
                {record.task} · {record.provider} · {record.model}
              </strong>
              {usageLines(t, record).map((line, lineIndex) => (
                <div key={lineIndex}>{line}</div>
              ))}
              {record.provider === "ChatGpt" && (
                <ManageUsageButton
                  destination={usageDestination(record.provider)}
                  accountId={view?.chatGptAccount?.id ?? null}
                />
              )}
            </li>
          ))}
        </ol>
      )}
      <div className="settings-window__buttons-row">
        <Button disabled={!view} onClick={() => void ai.copyDiagnostics()}>
          {t("actions.copyAiDiagnostics")}
        </Button>
        <Button disabled={usage.length === 0} onClick={() => void ai.clearUsage()}>
          {t("actions.clearAiUsageHistory")}
        </Button>
      </div>
    </Section>
  );
}
