import { frontMatterCardContent, type FrontMatterData } from "./frontMatter";

export interface FrontMatterCardProps {
  data: FrontMatterData;
}

export function FrontMatterCard({ data }: FrontMatterCardProps) {
  const { title, rows } = frontMatterCardContent(data);
  return (
    <div className="mb-6 rounded-lg border border-zinc-800 bg-zinc-900/50 p-4">
      {title !== null && (
        <h2 className="text-xs uppercase tracking-wide text-emerald-400 font-semibold mb-2">{title}</h2>
      )}
      {rows.length > 0 && (
        <dl className="grid grid-cols-[auto_1fr] gap-x-3 gap-y-1.5 text-xs">
          {rows.map((row, index) => (
            <div key={index} className="contents">
              <dt className="text-zinc-400 font-mono">{row.key}</dt>
              <dd className="text-zinc-200 min-w-0">
                {row.kind === "tags" ? (
                  <span className="flex flex-wrap gap-1">
                    {row.tags.map((tag, tagIndex) => (
                      <span
                        key={tagIndex}
                        className="inline-flex items-center px-1.5 py-0.5 rounded bg-emerald-500/10 text-emerald-300 border border-emerald-500/20 font-mono text-[10px]"
                      >
                        {tag}
                      </span>
                    ))}
                  </span>
                ) : (
                  <span className="break-words">{row.value}</span>
                )}
              </dd>
            </div>
          ))}
        </dl>
      )}
    </div>
  );
}
