// @vitest-environment node
import { describe, expect, it } from 'vitest'
import { versionReducer } from './appVersion.js'
import { handedStart, sameStateAs } from './handedStart.js'
import { payloadReducer } from './sessionPayload.js'
import { signInReducer } from './signInRouting.js'
import { currentView } from './views.js'

const shown = (snapshotNumber, extra = {}) => ({ signedIn: true, snapshotNumber, ...extra })
const state = (payload, extra = {}) => ({ payload, loading: false, pendingChoice: null, ...extra })

describe('the payload in snapshot order', () => {
  it.each([
    ['a newer reply replaces the payload', 'replaced', shown(4), shown(5), 5],
    ['an older reply changes nothing', 'replaced', shown(4), shown(3), 4],
    ['a reply of the same snapshot is taken', 'replaced', shown(4), shown(4, { isGuest: true }), 4],
    ['a reply without a number is taken', 'replaced', shown(4), { signedIn: false }, undefined],
    ['anything is taken over a payload without a number', 'replaced', { signedIn: false }, shown(1), 1],
    ['an older push changes nothing', 'pushed', shown(4), shown(2), 4],
    ['a newer push replaces the payload', 'pushed', shown(4), shown(6), 6],
    ['a null reply changes nothing', 'replaced', shown(4), null, 4],
  ])('%s', (_, type, before, incoming, number) => {
    expect(payloadReducer(state(before), { type, payload: incoming }).payload?.snapshotNumber).toBe(number)
  })

  it('takes the first state, or ends the loading on an older or empty one', () => {
    const loading = state(shown(4), { loading: true })
    expect(payloadReducer(loading, { type: 'loaded', payload: shown(5) })).toEqual(state(shown(5)))
    expect(payloadReducer(loading, { type: 'loaded', payload: shown(3) })).toEqual(state(shown(4)))
    expect(payloadReducer(loading, { type: 'loaded', payload: 'nonsense' })).toEqual(state(shown(4)))
  })

  it('keeps a group choice being saved over pushed payloads, and only over them', () => {
    const settings = { enabledGroupIds: ['a'], language: 'en' }
    const pending = payloadReducer(state(shown(1, { settings })), { type: 'choicePending', choice: ['b'] })
    const pushed = payloadReducer(pending, { type: 'pushed', payload: shown(2, { settings }) })
    expect(pushed.payload.settings).toEqual({ enabledGroupIds: ['b'], language: 'en' })
    const replied = payloadReducer(pushed, { type: 'replaced', payload: shown(3, { settings }) })
    expect(replied.payload.settings.enabledGroupIds).toEqual(['a'])
  })

  it('drops the inlined copy of a cover that has its file', () => {
    const groups = [{ groupId: 'g', localCoverPath: '/c.jpg', localCoverDataUrl: 'data:x' }]
    const next = payloadReducer(state(shown(1)), { type: 'replaced', payload: shown(2, { groups }) })
    expect(next.payload.groups).toEqual([{ groupId: 'g', localCoverPath: '/c.jpg', localCoverDataUrl: null }])
  })

  it('applies an edit that makes a payload, and no other', () => {
    const before = state(shown(1))
    expect(payloadReducer(before, { type: 'edited', edit: (p) => ({ ...p, isGuest: true }) }).payload.isGuest).toBe(true)
    expect(payloadReducer(before, { type: 'edited', edit: () => undefined })).toBe(before)
  })
})

describe('the account screens', () => {
  const unaccepted = { settings: { termsAcceptedVersion: null } }
  const guest = { ...state(shown(1, unaccepted)), authScreen: 'login', authOverride: null }

  it('keeps the account view up while a signed-in guest signs up, until done', () => {
    const signingUp = signInReducer(guest, { type: 'signupStarted' })
    expect([signingUp.authScreen, currentView(signingUp)]).toEqual(['signup', 'account'])
    const done = signInReducer(signingUp, { type: 'authDone' })
    expect([done.authScreen, done.authOverride]).toEqual(['signup', null])
    expect(currentView(done)).not.toBe('account')
  })

  it('takes the new account on sign-up and goes back to the sign-in screen', () => {
    const signingUp = signInReducer(guest, { type: 'signupStarted' })
    const signedUp = signInReducer(signingUp, { type: 'signedUp', payload: shown(2, { userName: 'new' }) })
    expect([signedUp.payload.userName, signedUp.authScreen, signedUp.authOverride]).toEqual(['new', 'login', null])
    const stale = signInReducer(signingUp, { type: 'signedUp', payload: shown(0) })
    expect([stale.payload.snapshotNumber, stale.authScreen]).toEqual([1, 'login'])
  })

  it('shows the screen asked for', () => {
    expect(signInReducer(guest, { type: 'authScreen', screen: 'signup' }).authScreen).toBe('signup')
  })
})

describe('the version', () => {
  it('is taken when it changes, and leaves the state alone when it does not', () => {
    const before = { appVersion: '' }
    expect(versionReducer(before, { type: 'version', version: '1.0.3' })).toEqual({ appVersion: '1.0.3' })
    expect(versionReducer(before, { type: 'version', version: '' })).toBe(before)
    expect(versionReducer(before, { type: 'replaced' })).toBe(before)
  })
})

describe('the state handed over with the page', () => {
  it.each([
    ['nothing', undefined],
    ['no payload object', { payload: 'x', version: '1' }],
  ])('is none with %s', (_, start) => {
    expect(handedStart(start ?? null)).toBeNull()
  })

  it('starts the session from its payload and version, not loading', () => {
    const payload = shown(7, { groups: [{ groupId: 'g', localCoverPath: '/c.jpg', localCoverDataUrl: 'data:x' }] })
    const start = handedStart({ payload, version: 2 })
    expect(start.session).toEqual({
      payload: { ...payload, groups: [{ groupId: 'g', localCoverPath: '/c.jpg', localCoverDataUrl: null }] },
      loading: false,
      appVersion: '',
    })
    expect(start.payloadText).toBe(JSON.stringify(payload))
  })

  it.each([
    ['none', undefined, null],
    ['the selection alone', { selected: [{ photoId: 'p' }] }, { recent: null, selected: [{ photoId: 'p' }] }],
    [
      'the recent page with its groups',
      { recent: { selectedGroupIds: ['g'], page: { photos: [], totalCount: 0 } } },
      { recent: { selectedGroupIds: ['g'], page: { photos: [], totalCount: 0 } }, selected: null },
    ],
    ['a recent page without its groups, as none', { recent: { page: { photos: [] } } }, null],
  ])('hands over %s of the photo lists', (_, photos, lists) => {
    expect(handedStart({ payload: shown(1), photos }).handedPhotos).toEqual(lists)
  })

  it('knows the handed state answered again under a later snapshot number, and a changed one', () => {
    const start = handedStart({ payload: shown(3, { isGuest: false }) })
    expect(sameStateAs(shown(9, { isGuest: false }), start)).toBe(true)
    expect(sameStateAs(shown(9, { isGuest: true }), start)).toBe(false)
    expect(sameStateAs(null, start)).toBe(false)
  })
})
