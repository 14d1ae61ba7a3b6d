// @vitest-environment node
import { afterEach, describe, expect, it } from 'vitest'
import { formatLastSync } from './lastSync.js'

describe('the last sync in local time', () => {
  const zone = process.env.TZ
  afterEach(() => {
    process.env.TZ = zone
  })

  it.each([
    ['Asia/Seoul', '2026-03-01T12:34:56.789Z', '2026-03-01 21:34:56'],
    ['Asia/Seoul', '2026-12-31T20:00:00+00:00', '2027-01-01 05:00:00'],
    ['UTC', '2026-03-01T12:34:56.789Z', '2026-03-01 12:34:56'],
  ])('in %s, %s shows as %s', (tz, value, shown) => {
    process.env.TZ = tz
    expect(formatLastSync(value)).toBe(shown)
  })

  it('no time gives nothing, an unreadable one shows as sent', () => {
    expect(formatLastSync(null)).toBeNull()
    expect(formatLastSync('')).toBeNull()
    expect(formatLastSync('yesterdayTnoon and more text')).toBe('yesterday noon and ')
  })
})
