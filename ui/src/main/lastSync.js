// The last synchronisation in the user's local time, "YYYY-MM-DD HH:MM:SS". A
// time the engine cannot read shows as sent, cut to the same length.
const pad = (value) => String(value).padStart(2, '0')

export function formatLastSync(value) {
  if (typeof value !== 'string' || value === '') return null
  const date = new Date(value)
  if (Number.isNaN(date.getTime())) return value.slice(0, 19).replace('T', ' ')
  return (
    `${date.getFullYear()}-${pad(date.getMonth() + 1)}-${pad(date.getDate())} ` +
    `${pad(date.getHours())}:${pad(date.getMinutes())}:${pad(date.getSeconds())}`
  )
}
