// A folder path that wraps only after its separators: the engine finds no
// break in "/home/me/Trip2024" and, told to break anywhere, cut names apart.
export function FolderPath({ path }) {
  const parts = String(path ?? '').split(/(?<=[/\\])/)
  // The parts of one text, in order: their positions are their keys.
  return parts.map((part, at) => (
    <span key={at}>
      {part}
      {at < parts.length - 1 ? <wbr /> : null}
    </span>
  ))
}

// The meta line of a folder group: the message with the path in it laid out
// as above.
export function FolderMeta({ t, count, path }) {
  const marker = '\u0000'
  const [before, after = ''] = t('groups.metaLocal', { count, path: marker }).split(marker)
  return (
    <>
      {before}
      <span className="group-card__path">
        <FolderPath path={path} />
      </span>
      {after}
    </>
  )
}
