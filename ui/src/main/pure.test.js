import { afterEach, describe, expect, it } from 'vitest'
import { selectionLimit } from '../account/selectionLimit.js'
import { TERMS_VERSION } from '../terms/termsTexts.js'
import { formatLastSync } from './lastSync.js'
import { isRunning, progressPercent } from './progress.js'
import { withoutInlinedCovers } from './session.jsx'
import { currentView, newGroupIds } from './views.js'

describe('the view machine', () => {
  const accepted = { termsAcceptedVersion: TERMS_VERSION }
  // [case, loading, payload, auth override, view]
  const table = [
    ['before the first state', true, { signedIn: true, settings: accepted }, null, 'loading'],
    ['signed out', false, { signedIn: false, settings: accepted }, null, 'account'],
    ['no payload at all', false, null, null, 'account'],
    ['a guest looking at sign-up', false, { signedIn: true, isGuest: true, settings: accepted }, 'login', 'account'],
    ['signed in, terms never accepted', false, { signedIn: true, settings: {} }, null, 'terms'],
    ['signed in, older terms', false, { signedIn: true, settings: { termsAcceptedVersion: '2025-01-01' } }, null, 'terms'],
    ['signed in, current terms', false, { signedIn: true, settings: accepted }, null, 'dashboard'],
  ]
  it.each(table)('%s', (_, loading, payload, authOverride, view) => {
    expect(currentView({ loading, payload, authOverride })).toBe(view)
  })

  it('new groups are those the earlier payload lacked, in the new order', () => {
    const groups = (...ids) => ({ groups: ids.map((groupId) => ({ groupId })) })
    expect(newGroupIds(groups('a', 'b'), groups('c', 'a', 'e', 'b', 'd'))).toEqual(['c', 'e', 'd'])
    expect(newGroupIds(groups('a'), groups('a'))).toEqual([])
    expect(newGroupIds({}, groups('x'))).toEqual(['x'])
  })
})

describe('progress numbers', () => {
  it.each([
    [1, 200, 4],
    [0, 6, 4],
    [50, 100, 50],
    [7, 5, 100],
    [3, 0, 35],
    [0, undefined, 35],
  ])('%s of %s is %s %%', (current, total, percent) => {
    expect(progressPercent(current, total)).toBe(percent)
  })

  it.each([
    [null, false],
    [{ phase: 'completed' }, false],
    [{ phase: 'failed' }, false],
    [{ phase: 'prepare' }, true],
    [{ phase: 'originals' }, true],
  ])('%j running: %s', (progress, running) => {
    expect(isRunning(progress)).toBe(running)
  })
})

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

describe('selection limits', () => {
  it.each([
    ['free', 2, 20],
    ['free', 1, 50],
    ['free', null, 50],
    ['paid', 2, Infinity],
    ['paid', 1, Infinity],
  ])('%s plan, device type %s: %s', (plan, deviceType, limit) => {
    expect(selectionLimit(plan, deviceType)).toBe(limit)
  })
})

describe('group covers kept once', () => {
  const data = 'data:image/jpeg;base64,AAAA'
  // [case, group, cover data address kept]
  const table = [
    ['a cover with its file drops the data address', { groupId: 'a', localCoverPath: '/c/a.jpg', localCoverDataUrl: data }, null],
    ['a cover without a file keeps it', { groupId: 'b', localCoverDataUrl: data }, data],
    ['no cover at all', { groupId: 'c' }, undefined],
  ]
  it.each(table)('%s', (_, group, kept) => {
    const payload = { signedIn: true, groups: [group] }
    expect(withoutInlinedCovers(payload).groups[0].localCoverDataUrl).toBe(kept)
    expect(withoutInlinedCovers(payload).groups[0].localCoverPath).toBe(group.localCoverPath)
  })
  it('leaves a payload without such covers as it is', () => {
    const payload = { signedIn: true, groups: [{ groupId: 'b', localCoverDataUrl: data }] }
    expect(withoutInlinedCovers(payload)).toBe(payload)
    expect(withoutInlinedCovers({ signedIn: false })).toEqual({ signedIn: false })
  })
})
