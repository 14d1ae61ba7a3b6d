import { beforeEach, describe, expect, it } from 'vitest'
import {
  DISMISSED_AT_KEY,
  formatMegabytes,
  isUpdateSnoozed,
  isVersionSkipped,
  rememberSkippedVersion,
  SKIPPED_VERSION_KEY,
  SNOOZE_MS,
  snoozeUpdates,
} from './updateStorage.js'

beforeEach(() => localStorage.clear())

describe('skipped versions', () => {
  it('only the exact version text is skipped', () => {
    expect(isVersionSkipped('1.0.4')).toBe(false)
    rememberSkippedVersion('1.0.4')
    expect(localStorage.getItem(SKIPPED_VERSION_KEY)).toBe('1.0.4')
    expect(isVersionSkipped('1.0.4')).toBe(true)
    expect(isVersionSkipped('1.0.40')).toBe(false)
    expect(isVersionSkipped('v1.0.4')).toBe(false)
  })
})

describe('the snooze', () => {
  const at = 1_700_000_000_000
  it('lasts one day less a millisecond', () => {
    expect(SNOOZE_MS).toBe(86_400_000)
    snoozeUpdates(at)
    expect(localStorage.getItem(DISMISSED_AT_KEY)).toBe(String(at))
    expect(isUpdateSnoozed(at)).toBe(true)
    expect(isUpdateSnoozed(at + 86_399_999)).toBe(true)
    expect(isUpdateSnoozed(at + 86_400_000)).toBe(false)
  })

  it.each([
    ['missing', null],
    ['not a number', 'abc'],
    ['zero', '0'],
    ['empty', ''],
    ['in the future', String(at + 1)],
  ])('an entry %s does not snooze', (_, value) => {
    if (value !== null) localStorage.setItem(DISMISSED_AT_KEY, value)
    expect(isUpdateSnoozed(at)).toBe(false)
  })
})

describe('megabytes', () => {
  it.each([
    [5_242_880, '5.0'],
    [0, '0.0'],
    [104_858, '0.1'],
    [1_572_864, '1.5'],
  ])('%s bytes read %s', (bytes, text) => {
    expect(formatMegabytes(bytes)).toBe(text)
  })
})
