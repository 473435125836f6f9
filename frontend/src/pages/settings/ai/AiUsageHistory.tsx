// The local 30-day usage history and the two actions on it.
import type { TFunction } from "i18next";
import { memo } from "react";
import { ManageUsageButton, usageDestination } from "../../../shared/ai";
import type { AiUsageRecord } from "../../../shared/backend/ai-types";
import { Button, Info, Section } from "../controls";
import { newestFirst, usageLines } from "./usage-history";
import type { AiTab } from "./use-ai-tab";

// The history holds up to 1,000 records: the list renders again only when they or the account change,
// not on every edit elsewhere in the tab.
const UsageList = memo(function UsageList({
  usage,
  accountId,
  t,
}: {
  usage: AiUsageRecord[];
  accountId: string | null;
  t: TFunction<"settings">;
}) {
  return (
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
            <ManageUsageButton destination={usageDestination(record.provider)} accountId={accountId} />
          )}
        </li>
      ))}
    </ol>
  );
});

export function AiUsageHistory({ ai, t }: { ai: AiTab; t: TFunction<"settings"> }) {
  const { usage, view } = ai.state;
  return (
    <Section title={t("labels.aiGroupUsage")}>
      {usage.length === 0 ? (
        <Info>{t("notes.aiUsageEmpty")}</Info>
      ) : (
        <UsageList usage={usage} accountId={view?.chatGptAccount?.id ?? null} t={t} />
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
