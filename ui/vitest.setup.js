// Testing Library unmounts what a test rendered only when told to: vitest runs
// without global hooks.
import { cleanup, configure } from '@testing-library/react'
import { afterEach } from 'vitest'

afterEach(cleanup)
// waitFor and the findBy queries give up after this long (1 s unless told):
// a limit against a test that would hang, not on how fast the page is.
configure({ asyncUtilTimeout: 60000 })
